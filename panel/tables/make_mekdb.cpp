// Writes Mek's description tables: make_mekdb <sql file> <database file>. The database is
// built beside its final name and then put in place, so a failed run leaves no half file.
#include "platform/sqlite.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_mekdb SQL_FILE DATABASE\n";
        return 2;
    }
    const fs::path sqlFile = argv[1];
    const fs::path target = argv[2];
    std::ifstream in(sqlFile, std::ios::binary);
    if (!in) {
        std::cerr << "make_mekdb: cannot read " << sqlFile << '\n';
        return 1;
    }
    const std::string sql{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const fs::path temp = target.string() + ".new";
    try {
        fs::create_directories(target.parent_path());
        fs::remove(temp);
        {
            platform::sql::Database db(temp);
            platform::sql::Transaction t(db);
            db.exec(sql);
            t.commit();
        }
        fs::rename(temp, target);
    } catch (const std::exception& e) {
        std::cerr << "make_mekdb: " << e.what() << '\n';
        fs::remove(temp);
        return 1;
    }
    return 0;
}
