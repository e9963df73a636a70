#pragma once
// The configuration object: Info's folders and the station description read from "<program>.cfg".
#include "main/store/O_buf.h"
#include "main/store/O_par.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class IniFile;
}

namespace info {

class TCfg {
public:
    // programPath: full path of the program file. Makes sure of the folders and reads the
    // description beside it, unless the Data folder is missing (then DataExists is false and
    // nothing is created or read).
    explicit TCfg(const std::string& programPath);

    std::vector<std::unique_ptr<TPar>> Params;  // section order
    std::vector<std::unique_ptr<TBufPar>> Bufs; // section order; only buffers with members
    std::string ExeDir;                         // ends with '/'
    std::string InDir, ArcinDir, DataDir, ArcdataDir, OutDir, TmpDir; // no trailing '/'
    bool DataExists = false;
    std::string DescriptionFile; // "<program>.cfg" beside the program, read or not

    // index: position of the first parameter with that number, or the list length.
    bool FindPar(int number, unsigned& index) const;
    // calcValue of a computed parameter, value of any other; 10000.0 when there is none.
    long double ParValue(int number) const;
    // index: position of the first buffer whose record code is kod, or the list length.
    bool FindBuf(int kod, int& index) const;
    // In the first buffer with record code kod: the member with that number and the sum of
    // the sizes before it. No such buffer: false, arguments untouched.
    bool FindParInBuf(int kod, int number, int& index, int& offset) const;
    void ResetBufs();
    // ValueText of the first parameter with that number; empty when there is none.
    std::string ParText(int number) const;

private:
    void MakeFolders();
    void ReadDescription(const platform::IniFile& ini);
    void ReadPar(const platform::IniFile& ini, const std::string& section, std::uint8_t tip,
                 int number);
    void ReadKindKeys(const platform::IniFile& ini, const std::string& section, TPar& par) const;
    void ReadBuf(const platform::IniFile& ini, const std::string& section, int number);
    void LinkBits();
    const TPar* Par(int number) const;
};

// What TCfg::ParValue gives for a parameter already found: calcValue of a computed one, value
// of any other; 10000.0 for none. For callers that look a parameter up once and read it often.
long double ParValue(const TPar* par);

// Current description; null until built. References taken from it die with each rebuild.
extern std::unique_ptr<TCfg> Cfg;

} // namespace info
