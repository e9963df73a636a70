// The station description reader and the record decoder. Input: the bytes of "<program>.cfg",
// then a zero byte, then bytes that every buffer decodes as stored records.
#include "main/store/Access.h"
#include "main/store/DataBlock.h"
#include "main/store/O_cfg.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/desc_fixture.h"

#include <cstdint>
#include <fstream>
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
    fuzz::Reader numbers(records);
    Lookups(cfg, numbers);
    cfg.ResetBufs();
    AccessLevel = 1;
    return 0;
}
