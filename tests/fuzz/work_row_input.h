#pragma once
// The texts and numbers of a work row read off the fuzzer's bytes, for the targets of the
// per-well window's exports and reports.
#include "main/store/O_dm.h"
#include "tests/fuzz/fuzz_input.h"

namespace fuzz {

// Name, Par and Regim from `text`, then up to seven numeric fields, each from `number`.
template <class TextFn, class NumberFn>
void FillWorkRow(Reader& r, info::WorkRow& row, TextFn&& text, NumberFn&& number) {
    row.Name = text(r);
    row.Par = text(r);
    row.Regim = text(r);
    for (int n = r.u8() % 8; n > 0; --n)
        row.Num[r.u8() % row.Num.size()] = number(r);
}

} // namespace fuzz
