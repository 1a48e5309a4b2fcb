/*
 * Builds the single JSON object a run prints with --json, and the lists and objects that go into
 * its fields. One JsonReport, reached through Report(), is shared by the whole run: begin()
 * switches it on and lays out the keys as null, commands fill in their own, said() and usage()
 * gather messages and hold on to the first failure, and finish() completes and prints it. The JSON
 * type keeps insertion order, so begin() has to come first for the keys to print in their fixed
 * order. The remaining functions turn scans, health and recovery data into values and keep no
 * state.
 */
#include "json_output.h"

#include "catalogue.h"

#include "console.h"
#include "typed_paths.h"

#include "file_identity.h"
#include "recovery.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <vector>

namespace brolo::cli {
namespace {

using Json = nlohmann::ordered_json;

// Each command's own fields, in the order they are printed.
const std::map<std::string, std::vector<const char *>> kFields = {
    {"split", {"source", "firstPart", "partCount", "partSize", "length", "recoveryFiles"}},
    {"join", {"first", "target", "length", "crcChecked", "resumedAt", "partsNotDeleted"}},
    {"info", {"first", "name", "length", "partSize", "crc32Candidates", "crcField", "headerLength", "partCount",
              "complete", "parts", "extra", "recovery"}},
    {"verify", {"first", "crc32", "partCount", "parts", "extra", "recovery"}},
    {"repair", {"first", "crc32", "partCount", "parts", "recovery"}},
    {"protect", {"first", "crc32", "recoveryFiles", "replaced"}},
};

// Lines that go with a result rather than being its failure.
bool IsNote(Line what) {
    // Used by said() to keep such lines out of "error". RunJoin, for one, says NoCrcNote before
    // its failure line, and a note missing from this list would then be taken for the failure. A
    // new Line that is only a note must be added, since the default is false.
    switch (what) {
    case Line::NoCrcNote:
    case Line::Resumed:
    case Line::RepairHint:
    case Line::ExistingKept:
    case Line::ResumeKept:
    case Line::ResumeUndone:
    case Line::MismatchKept:
    case Line::RecoveryPlan:
    case Line::Unproven:
        return true;
    default:
        return false;
    }
}

const char *TieName(FamilyTie tie) {
    switch (tie) {
    case FamilyTie::Proven:
        return "proven";
    case FamilyTie::Described:
        return "described";
    case FamilyTie::Alone:
        return "alone";
    }
    return "alone";
}

} // namespace

JsonReport &Report() {
    // Created at the first call and kept until the program ends, so every caller works on the same
    // report.
    static JsonReport report;
    return report;
}

void JsonReport::begin(const std::string &command) {
    active_ = true;
    out_["command"] = command.empty() ? Json(nullptr) : Json(command);
    out_["status"] = nullptr;
    out_["result"] = nullptr;
    out_["error"] = nullptr;
    out_["messages"] = nullptr;
    // A command without an entry in kFields, or an empty one, gets the five common keys alone.
    if (const auto fields = kFields.find(command); fields != kFields.end())
        for (const char *field : fields->second)
            out_[field] = nullptr;
}

void JsonReport::said(const std::string &line) {
    if (!active_)
        return;
    constexpr std::string_view kPrefix = "brolo-cli: ";
    // The kind and path are looked up from the finished line. A line with no facts is still kept,
    // as "other" with a null path.
    const auto facts = FactsOfLine(line);
    Json message;
    message["kind"] = facts ? KindName(facts->what) : "other";
    message["path"] = facts && !facts->path.empty() ? Json(facts->path) : Json(nullptr);
    // Drops the program's prefix, so these messages read like those from usage(), which come
    // without it.
    message["message"] = line.compare(0, kPrefix.size(), kPrefix) == 0 ? line.substr(kPrefix.size()) : line;
    // The first line that is not a note becomes the error, and later ones go to messages only. A
    // line without facts counts as a failure too.
    if (error_.is_null() && !(facts && IsNote(facts->what)))
        error_ = message;
    // Must follow the copy into error_, as the move leaves message without its content.
    messages_.push_back(std::move(message));
}

void JsonReport::usage(const std::string &what) {
    if (!active_)
        return;
    Json message{{"kind", "usage"}, {"path", nullptr}, {"message", what}};
    if (error_.is_null())
        error_ = message;
    messages_.push_back(std::move(message));
}

void JsonReport::finish(int status) {
    // A second call prints nothing, so standard output holds one object even if two exit paths
    // both finish the report.
    if (!active_ || printed_)
        return;
    printed_ = true;
    out_["status"] = status;
    // A word set by the command wins over the status. Without one, status 1 falls through to
    // "failed".
    out_["result"] = !result_.empty()                 ? result_
                     : status == 0                    ? "done"
                     : status == 2                    ? "usage"
                     : status == InterruptedStatus() ? "interrupted"
                                                      : "failed";
    // On status 0 a line that said() took for the error is dropped from here but still stands in
    // messages.
    out_["error"] = status == 0 ? Json(nullptr) : error_;
    out_["messages"] = messages_;
    // File names can hold bytes that are not valid UTF-8. The replace handler substitutes them,
    // where the default handler would throw and no object would be printed.
    std::cout << out_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
}

Json PathsJson(const std::vector<std::string> &paths) {
    Json list = Json::array();
    for (const std::string &path : paths)
        list.push_back(Shown(path));
    return list;
}

Json RecoveryPathsJson(const std::string &base, int count) {
    Json list = Json::array();
    // Recovery files are numbered from 1, so a count of 2 lists rec1 and rec2, and 0 gives an
    // empty list.
    for (int n = 1; n <= count; ++n)
        list.push_back(Shown(RecoveryPath(base, n)));
    return list;
}

const char *ConditionName(PartState state) {
    switch (state) {
    case PartState::Present:
        return N_("present");
    case PartState::Missing:
        return N_("missing");
    case PartState::WrongSize:
        return N_("wrong-size");
    case PartState::NotAFile:
        return N_("not-a-file");
    case PartState::Good:
        return N_("good");
    case PartState::Damaged:
        return N_("damaged");
    case PartState::Rebuilt:
        return N_("rebuilt");
    case PartState::Unproven:
        return N_("unproven");
    }
    return "";
}

Json PartsJson(const SetScan &scan) {
    Json parts = Json::array();
    // A negative actualSize stands for no known size and becomes null. damagedBytes is always
    // empty here and is there to give both PartsJson forms the same keys.
    for (const auto &part : scan.parts)
        parts.push_back({{"number", part.number},
                         {"path", Shown(part.path)},
                         {"state", ConditionName(part.state)},
                         {"size", part.actualSize < 0 ? Json(nullptr) : Json(part.actualSize)},
                         {"expectedSize", part.expectedSize},
                         {"damagedBytes", Json::array()}});
    return parts;
}

Json PartsJson(const SetHealth &health, const RecoveryTrailer &set) {
    Json parts = Json::array();
    for (std::size_t n = 0; n < health.parts.size(); ++n) {
        // The size is read from the disk now, not taken from the health, so a part rebuilt in this
        // run shows its present size. partPaths must be as long as parts, while damagedRanges may
        // be shorter.
        const NameStatus status = StatusOfName(health.partPaths[n]);
        Json ranges = Json::array();
        if (n < health.damagedRanges.size())
            for (const ByteRange &range : health.damagedRanges[n])
                ranges.push_back({{"from", range.from}, {"to", range.to}});
        parts.push_back({{"number", n},
                         {"path", Shown(health.partPaths[n])},
                         {"state", ConditionName(health.parts[n])},
                         {"size", status.exists() && status.kind == NameStatus::Regular ? Json(status.size)
                                                                                         : Json(nullptr)},
                         {"expectedSize", set.partFileSize(static_cast<int>(n))},
                         {"damagedBytes", ranges}});
    }
    return parts;
}

Json RecoveryJson(const std::optional<RecoveryFiles> &files, const SetHealth *health) {
    if (!files || (files->pieces.empty() && files->untrusted.empty()))
        return nullptr;
    Json out;
    // With only untrusted files there are no pieces and the trailer describes nothing, so the
    // fields drawn from it stay null while "untrusted" still lists the paths.
    const bool any = !files->pieces.empty();
    const RecoveryTrailer &set = files->set;
    out["version"] = any ? Json(set.version) : Json(nullptr);
    out["perGroup"] = any ? Json(set.recovery) : Json(nullptr);
    out["groups"] = any ? Json(set.geometry().groups()) : Json(nullptr);
    out["blockSize"] = any && set.hasBlocks() ? Json(set.blockSize) : Json(nullptr);
    // Per group: the block rows of each stripe, one code word.
    std::vector<int> rows;
    // Testing any in the condition keeps geometry() from being called on a trailer that no piece
    // filled in.
    for (int g = 0; any && g < set.geometry().groups(); ++g)
        rows.push_back(files->stripeRowsOf(g));
    out["stripeRows"] = any && set.hasBlocks() ? Json(rows) : Json(nullptr);
    out["tie"] = any ? Json(TieName(files->tie)) : Json(nullptr);
    Json list = Json::array();
    // pieces counts from 0 but file numbers from 1: pieces[0] is number 1, and an empty slot is
    // reported as "missing".
    for (std::size_t i = 0; i < files->pieces.size(); ++i)
        list.push_back({{"number", i + 1},
                        {"path", Shown(files->path(static_cast<int>(i) + 1))},
                        {"state", files->pieces[i] ? "present" : "missing"}});
    out["files"] = list;
    out["untrusted"] = PathsJson(files->untrusted);
    // What a check found: per group, parts lost and pieces usable (groups numbered from 0).
    out["lost"] = health ? Json(health->lost) : Json(nullptr);
    out["usable"] = health ? Json(health->usable) : Json(nullptr);
    // Per group: blocks lost or damaged in all, stripes beyond their pieces
    // (both null without block CRCs), and the recovery files more it would need.
    const bool blocks = health && health->blockSize > 0;
    out["lostBlocks"] = blocks ? Json(health->lostBlocks) : Json(nullptr);
    out["beyondStripes"] = blocks ? Json(health->beyondStripes) : Json(nullptr);
    out["needed"] = health ? Json(health->needed) : Json(nullptr);
    out["damaged"] = health ? PathsJson(health->badPieces) : Json(nullptr);
    out["missing"] = health ? PathsJson(health->missingPieces) : Json(nullptr);
    out["rebuilt"] = health ? PathsJson(health->rebuiltPieces) : Json(nullptr);
    // Per group, the lost or damaged parts its whole recovery files can still rebuild.
    out["protection"] = health && !health->protection.empty() ? Json(health->protection) : Json(nullptr);
    out["otherCut"] = health ? Json(health->otherCut) : Json(nullptr);
    return out;
}

} // namespace brolo::cli
