#include "main/views/ui/PerWellWindow.h"

#include "platform/sqlfilter.h"

namespace info {

namespace {

// Stands in until the per-well window exists: every block reports that it has no data.
class TWSkvagStub : public IWSkvag {
public:
    bool InitScv(const platform::sql::Filter&, const std::string&) override { return false; }
    QDialog* Form() override { return nullptr; }
};

} // namespace

std::unique_ptr<IWSkvag> CreateWSkvag() {
    return std::make_unique<TWSkvagStub>();
}

} // namespace info
