// The station description reader, the record decoder and the record recognition that the
// description drives. Input: the bytes of "<program>.cfg", then a zero byte, then bytes that
// every buffer decodes as stored records and that are scanned as the blocks of a file.
#include "main/store/Access.h"
#include "main/store/DataBlock.h"
#include "main/store/Import.h"
#include "main/store/O_cfg.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/desc_fixture.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace info;

namespace {

const testsupport::ProgramFolder& Folder() {
    static const testsupport::ProgramFolder folder;
    return folder;
}

void WriteDescription(std::span<const std::uint8_t> bytes) {
    std::ofstream out(Folder().dir() / "info.cfg", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    fuzz::expect(out.good(), "description written");
}

void Texts(TCfg& cfg) {
    for (const auto& p : cfg.Params) {
        p->GetName();
        p->GetShort();
        p->GetNum();
        p->Check(p->value);
        ValueText(*p);
        for (int k = -1; k <= 8; ++k)
            p->BitText(k);
    }
    for (const auto& b : cfg.Bufs) {
        b->BufText();
        bool found = false;
        const std::string prot = b->ProtText(found);
        fuzz::expect(found || prot.empty(), "a protocol text without anything found");
        b->CountBuf();
    }
}

// A record of each buffer from the record bytes: its code, then as many bytes as it asks for.
void DecodeRecords(TCfg& cfg, fuzz::Reader records) {
    for (const auto& b : cfg.Bufs) {
        const TEvPar* code = b->Code();
        std::vector<std::uint8_t> record{static_cast<std::uint8_t>(code ? code->kod : 0)};
        const auto data = records.take(static_cast<std::size_t>(std::clamp(b->size, 0, 400)));
        record.insert(record.end(), data.begin(), data.end());
        b->DecodeBuf(HexText(record));
    }
}

// Stored texts are written by the import, but a damaged database may hold anything: a pair
// that is no hexadecimal number is a DecodeError and nothing else.
void DecodeGarbage(TCfg& cfg, std::string_view text) {
    for (const auto& b : cfg.Bufs) {
        try {
            b->DecodeBuf(text);
        } catch (const DecodeError&) {
        }
    }
}

void Lookups(const TCfg& cfg, fuzz::Reader& r) {
    for (int i = 0; i < 4; ++i) {
        const int number = static_cast<std::int16_t>(r.u16());
        unsigned index = 0;
        if (cfg.FindPar(number, index))
            fuzz::expect(cfg.Params.at(index)->number == number, "FindPar gives its number");
        cfg.ParValue(number);
        cfg.ParText(number);
        int bufIndex = 0;
        const int kod = r.u8();
        if (cfg.FindBuf(kod, bufIndex))
            fuzz::expect(cfg.Bufs.at(static_cast<std::size_t>(bufIndex))->Code()->kod == kod,
                         "FindBuf gives its code");
        int member = -1, offset = -1;
        cfg.FindParInBuf(kod, number, member, offset);
    }
}

// Records found under an arbitrary description: whole stored texts of their own buffer's
// length, or stray bytes.
class CheckedSink : public RecordSink, public ScanControl {
public:
    explicit CheckedSink(const TCfg& cfg) {
        for (const auto& b : cfg.Bufs)
            lengths_.emplace(b->number, std::pair(b->size103, b->size + 4));
    }
    void Store(const FoundRecord& r) override {
        const std::size_t chars = r.buf.size();
        fuzz::expect(chars >= 2 && chars % 2 == 0 && chars <= kMaxBufChars, "stored text length");
        if (r.bufId == kUnknownBufId) {
            fuzz::expect(chars <= 200, "at most 100 stray bytes in a row");
            return;
        }
        const auto it = lengths_.find(r.bufId);
        fuzz::expect(it != lengths_.end(), "a record of a described buffer");
        fuzz::expect(chars == StoredBufChars(RecordLayout::L103, it->second.first) ||
                         chars == StoredBufChars(RecordLayout::L104, it->second.second),
                     "a record as long as its buffer says");
    }
    bool Stopped() const override { return false; }
    void Pump() override {}

private:
    std::map<int, std::pair<int, int>> lengths_;
};

// The bytes as a file of blocks, scanned as the import does.
void Scan(const TCfg& cfg, std::span<const std::uint8_t> bytes) {
    const CodeTable codes(cfg);
    CheckedSink sink(cfg);
    BlockScanner scanner(codes, sink, sink);
    scanner.BeginFile();
    for (std::size_t offset = 0; offset + kHeaderSize <= bytes.size(); offset += kBlockSize) {
        std::array<std::uint8_t, kBlockSize> block;
        block.fill(0xFF);
        const auto part =
            bytes.subspan(offset, std::min<std::size_t>(kBlockSize, bytes.size() - offset));
        std::copy(part.begin(), part.end(), block.begin());
        const BlockHeader header = DecodeHeader(std::span(block).first<kHeaderSize>());
        if (KnownDevice(header.Dev))
            scanner.ScanBlock(header, std::span(block).subspan<kHeaderSize>(),
                              static_cast<long>(offset));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader input({data, size});
    WriteDescription(input.until(0));
    const std::span<const std::uint8_t> records = input.rest();

    TCfg cfg(Folder().programPath().string());
    fuzz::expect(cfg.DataExists, "the Data folder is there");
    for (const auto& b : cfg.Bufs) {
        fuzz::expect(!b->members.empty(), "a buffer without members");
        for (const TPar* m : b->members)
            fuzz::expect(m != nullptr, "a null member");
    }
    for (std::uint8_t level : {1, 0}) {
        AccessLevel = level;
        DecodeRecords(cfg, fuzz::Reader(records));
        Texts(cfg);
    }
    DecodeGarbage(cfg, fuzz::text(records));
    Scan(cfg, records);
    fuzz::Reader numbers(records);
    Lookups(cfg, numbers);
    cfg.ResetBufs();
    AccessLevel = 1;
    return 0;
}
