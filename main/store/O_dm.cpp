#include "main/store/O_dm.h"

#include "main/store/DmStatement.h"
#include "main/store/O_cfg.h"

#include <stdexcept>

namespace info {

std::unique_ptr<TDM> DM;

using dm::asInt;
using dm::Lease;
using platform::sql::Statement;

// ---- connection

TDM::TDM() = default;

TDM::~TDM() {
    Close();
}

void TDM::Start(const std::filesystem::path& dataDir, bool dataExists) {
    if (!dataExists)
        std::filesystem::create_directory(dataDir); // one level, as the program folder exists
    Open(dataDir);
    FillReestr();
    OpenBoss();
}

void TDM::Open(const std::filesystem::path& dataDir) {
    OpenFile(dataDir / kDatabaseFile);
}

void TDM::OpenFile(const std::filesystem::path& file) {
    Close();
    db_ = std::make_unique<platform::sql::Database>(file);
    db_->setBusyTimeout(kBusyTimeoutMs);
    try {
        UpdateSchema();
    } catch (...) {
        Close(); // a database that cannot be brought up to date is not used
        throw;
    }
}

void TDM::Close() {
    cache_.clear(); // statements go before their connection
    db_.reset();
    if (wellKeys_)
        wellKeys_->clear();
    bossId_.reset();
    bossName_.clear();
    bossModified_ = false;
}

platform::sql::Database& TDM::Db() {
    if (!db_)
        throw std::runtime_error("database is not open");
    return *db_;
}

Statement& TDM::Cached(std::string_view sql) {
    auto it = cache_.find(std::string(sql));
    if (it == cache_.end())
        it = cache_.emplace(std::string(sql), Db().prepare(sql)).first;
    return it->second;
}

// ---- organisation

void TDM::OpenBoss() {
    Lease q(Cached("SELECT Id_boss, Name FROM dboss ORDER BY Id_boss LIMIT 1"));
    bossId_.reset();
    bossName_.clear();
    bossModified_ = false;
    if (q->step()) {
        bossId_ = asInt(q->getInt(0));
        bossName_ = q->getText(1);
    }
}

void TDM::SetBossName(std::string name) {
    bossName_ = std::move(name);
    bossModified_ = true;
}

void TDM::PostBoss() {
    if (!bossModified_)
        return;
    if (bossId_) {
        Lease q(Cached("UPDATE dboss SET Name = ? WHERE Id_boss = ?"));
        q->bind(1, bossName_).bind(2, *bossId_).run();
    } else {
        Lease q(Cached("INSERT INTO dboss (Name) VALUES (?)"));
        q->bind(1, bossName_).run();
        bossId_ = asInt(Db().lastInsertId());
    }
    bossModified_ = false;
}

// ---- creation and destruction handlers

void DataModuleCreate(const std::string& programPath) {
    DM = std::make_unique<TDM>();
    if (!Cfg)
        Cfg = std::make_unique<TCfg>(programPath);
    DM->Start(Cfg->DataDir, Cfg->DataExists);
    // On the first start the description was built before the Data folder existed, so it made
    // no folder and read nothing: built again now, the first run imports like every later one.
    if (!Cfg->DataExists)
        Cfg = std::make_unique<TCfg>(programPath);
}

void DataModuleDestroy() {
    if (!DM)
        return;
    struct Release {
        ~Release() { DM.reset(); }
    } release;
    if (DM->IsOpen())
        DM->PostBoss();
}

} // namespace info
