#pragma once
// The two protocol reports of the per-well window: the full protocol TWRFull ("Протокол
// работы", the events with their value and set-point lines) and the parameter protocol TWRPar
// ("Протокол параметров", one line per Par row). Each form holds the bands the launcher adjusts
// (orientation, the period and page labels, the label positions) and makes a document over a
// snapshot of rows; the per-row band rules are plain functions.
#include "main/views/ReportModel.h"
#include "main/views/ReportRows.h"
#include "platform/datetime.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace info {

// Field numbers of items that are not plain work fields.
enum ReportFieldId : int {
    kFieldLName = 100, // the event line's text
    kFieldAyTenth,     // "Ay" times 0.1
    kFieldFyTenth,     // "Fy" times 0.1
};

// What the rules of TWRFull print of one row (DetailEvBeforePrint).
struct FullRowPrint {
    double detailEv = 20;   // height of the event line; 0: it vanishes
    bool childEv = false;   // the value line
    bool childUst = false;  // the set points
    bool tms = false;       // Ax, Fx, Fz, Az, Kalibr and the two vibration labels
    bool regimRizI = false; // Regim, Riz and I
    bool operator==(const FullRowPrint&) const = default;
};
// id: the row's "Id" (an empty one counts as 0); name, par: its "Name" and "Par".
FullRowPrint FullRowRules(std::int64_t id, std::string_view name, std::string_view par);
// The event line's text: the trimmed name, a blank and the trimmed parameters.
std::string FullEventText(std::string_view name, std::string_view par);

// What the rules of TWRPar print of one row (DetailBand1BeforePrint).
struct ParRowPrint {
    bool tms = false;
    bool regimRizI = false;
    bool operator==(const ParRowPrint&) const = default;
};
ParRowPrint ParRowRules(std::int64_t id);

// A stored vibration times 0.1 as a general number with the decimal comma: 37 -> "3,7",
// -5 -> "-0,5", 0 -> "0"; an empty field stays empty.
std::string TenthsText(std::optional<std::int64_t> value);

// LPeriod of the protocols: "c " (Latin c) + first + " по " + last, each "dd.mm.yy  hh:mm:ss ".
std::string ProtocolPeriodText(const platform::DateTime& first, const platform::DateTime& last);
// LPage: the caption before its first ":", the whole caption when it has none.
std::string PageCaption(std::string_view caption);
// The suggested name of a report's file: its title and its page label made a name as the CSV
// exports make theirs ("Протокол_работы__Куст_12_Скважина_3.pdf" for ".pdf").
std::string ReportFileName(const ReportDefinition& report, std::string_view extension);

// Footer texts of every report: the print date and time and the organisation.
struct ReportFooter {
    platform::DateTime printed;
    std::string organisation;
};
void SetFooter(ReportDefinition& definition, const ReportFooter& footer);

// An empty snapshot keeping the fields the two protocols print.
ReportRows ProtocolReportRows();

class TWRFull {
public:
    TWRFull();
    ReportDefinition Report;
    // The items and bands the launcher sets.
    BandItem& LPeriod() { return Report.titleBand.Item("LPeriod"); }
    BandItem& LPage() { return Report.pageHeader.Item("LPage"); }
    BandItem& QRLabel25() { return Report.Header("ColumnHeaderBand1").Item("QRLabel25"); }
    BandItem& QRDBText23() { return Report.Detail("ChildEv").Item("QRDBText23"); }
    Band& ChildHead() { return Report.Header("ChildHead"); }
    Band& ChildHeadTMS() { return Report.Header("ChildHeadTMS"); }
    void SetLandscape(bool landscape) { Report.page = PageGeometry::A4(landscape); }

    // The report over these rows, laid out with `measure` (ReportPreview makes the preview show
    // it).
    std::shared_ptr<ReportDocument> Generate(ReportRows rows,
                                             std::shared_ptr<const TextMeasure> measure) const;
};

class TWRPar {
public:
    TWRPar();
    ReportDefinition Report;
    BandItem& LPeriod() { return Report.titleBand.Item("LPeriod"); }
    BandItem& LPage() { return Report.pageHeader.Item("LPage"); }
    BandItem& QRLabel10() { return Report.Header("ColumnHeaderBand1").Item("QRLabel10"); }
    BandItem& QRDBText10() { return Report.Detail("DetailBand1").Item("QRDBText10"); }
    Band& ChildHeadTMS() { return Report.Header("ChildHeadTMS"); }
    void SetLandscape(bool landscape) { Report.page = PageGeometry::A4(landscape); }

    std::shared_ptr<ReportDocument> Generate(ReportRows rows,
                                             std::shared_ptr<const TextMeasure> measure) const;
};

// The bands every report starts with: page header (LPage and the title), title band (LPeriod),
// page footer (page number, "стр.", print time, organisation).
ReportDefinition ReportFrame(std::string title);

} // namespace info
