#pragma once
// Mek's description tables: the set points, the parameters of each display mode, the fault
// texts, the motor and the station types. They come with the installation as Tables/mek.db
// and are read once, through bound queries, into memory; the panel never writes them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace panel {

// One row of "TblSetup": a set point of the set-point answer, or a heading (no number) that
// takes no bytes.
struct SetupRecord {
    std::optional<std::int16_t> NumbSetup;
    std::string NameSetup;
    std::string ImenSetup; // unit
    std::optional<std::int16_t> MinSetup;
    std::optional<std::int16_t> MaxSetup;
    std::optional<std::int16_t> DefSetup;
    std::optional<std::string> PrimSetup; // note
    bool ToShow = true;
    bool SizeSetup = false; // 16 bits when true, one byte otherwise

    bool Spacer() const { return !NumbSetup; }
};

// One row of "TblPar": a parameter of the parameter answer of display mode `Rejime`.
struct ParRecord {
    std::int16_t Rejime = 0;
    std::string NamePar;
    std::optional<std::string> EdIzm; // unit
    bool ToShow = true;
    bool SizePar = false; // 16 bits when true
    std::int16_t NumbPar = 0;
    std::optional<std::string> NomPar;  // number shown; none for a spacer row
    std::optional<std::string> Declare; // chart series title; none: not charted

    bool Spacer() const { return !NomPar; }
};

struct ErrRecord {
    std::string ErrMsg;
    std::int16_t ErrNum = 0;
    std::optional<std::string> PrimErr;
};

struct VdRecord {
    std::int16_t TypeVD = 0;
    std::string NameVD;
};

struct MekTables {
    std::vector<SetupRecord> setup; // table order
    std::vector<ParRecord> par;     // by mode, then NumbPar (the index "iNP"), then table order
    std::vector<ErrRecord> errors;
    std::vector<VdRecord> motorTypes;      // table order
    std::vector<std::string> stationTypes; // "NameNORK" in table order

    // The records of one display mode, in answer order.
    std::span<const ParRecord> Mode(int mode) const;
    const ErrRecord* Error(int number) const;
};

// Name of the folder and the file below the current folder or the program folder.
inline constexpr char kTablesFolder[] = "Tables";
inline constexpr char kTablesFile[] = "mek.db";

// "Tables/mek.db" in the current folder, else beside the program (names without case);
// nullopt when neither holds one.
std::optional<std::filesystem::path> FindTables(const std::filesystem::path& currentFolder,
                                                const std::filesystem::path& programFolder);

// The tables; throws the database's own error when a file, table or field is missing.
MekTables ReadMekTables(const std::filesystem::path& file);
// The tables, or the reason they could not be read, said to the operator.
std::variant<MekTables, std::string> LoadMekTables(const std::filesystem::path& file);

// Where to look, then load; the message says where it looked.
std::variant<MekTables, std::string> OpenMekTables(const std::filesystem::path& currentFolder,
                                                   const std::filesystem::path& programFolder);

} // namespace panel
