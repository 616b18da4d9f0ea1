#include "run/extraction.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>

#include "core/constants.h"
#include "core/debug_log.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/local_time.h"
#include "core/parallel.h"
#include "core/program_dirs.h"
#include "core/system.h"
#include "readers/format.h"
#include "readers/ocr_pool.h"
#include "reference/dc_reference.h"
#include "reference/gem_reference.h"
#include "reference/snomed_reference.h"
#include "report/report.h"
#include "run/collapse.h"
#include "run/gather.h"
#include "run/progress.h"
#include "run/read_file.h"
#include "run/report_path.h"
#include "scan/name_merge.h"
#include "text/escape.h"
#include "text/utf.h"

namespace icd::run {
namespace {

std::string base_name(const std::string& path) { return core::sys::file_name(path); }

std::string unsupported_reason(const std::string& path) {
  const std::string ext = readers::lower_extension(path);
  return "unsupported file type (" + (ext.empty() ? std::string("no extension") : ext) +
         ") - supported: " + readers::supported_extensions();
}

// A reference the findings need: the handle, or no handle and the reason in
// the debug log, and on the progress stream when a file that is there was
// refused (most users have no reference files: their absence is no news).
template <typename T>
std::shared_ptr<const T> use(reference::Loaded<T> loaded, std::string_view file, const readers::ReadContext& ctx) {
  if (!loaded.handle) {
    const std::string line = std::string(file) + " not used: " + loaded.refusal;
    if (!loaded.absent) ctx.notice("   " + line);
    core::debug("references: " + line);
  }
  return loaded.handle;
}

// The folder a data file is read from: the caller's, else the first place
// that holds it (the program's folder when none does).
std::string data_dir(const RunOptions& options, std::string_view name) {
  if (!options.base_dir.empty()) return options.base_dir;
  return core::find_data_dir(name).value_or(core::install_dir());
}

core::References load_references(const core::CodeTallies& t, const RunOptions& options,
                                 const readers::ReadContext& ctx) {
  using namespace reference;
  core::References refs;
  if (!t.consolidated.empty() || !t.icd9.empty() || !t.snomed.empty())
    refs.dc = use(load_dc_reference(data_dir(options, DC_REF_NAME)), DC_REF_NAME, ctx);
  if (!t.icd9.empty()) refs.gem = use(load_gem_reference(data_dir(options, GEM_REF_NAME)), GEM_REF_NAME, ctx);
  if (!t.snomed.empty()) {
    const std::string dir = data_dir(options, SNOMED_REF_NAME);
    auto loaded = load_snomed_reference(dir);
    // Not added: the map itself is not there (a map without its manifest is
    // one the user added, and the report says it is unavailable).
    std::error_code ec;
    refs.snomed_not_added =
        loaded.absent && !std::filesystem::exists(core::sys::path(dir) / core::sys::path(SNOMED_REF_NAME), ec);
    refs.snomed = use(std::move(loaded), SNOMED_REF_NAME, ctx);
  }
  return refs;
}

// Hands every line and snapshot to the caller's observer one at a time, from
// whichever thread reads a file.
class OneAtATime : public core::RunObserver {
 public:
  explicit OneAtATime(core::RunObserver& to) : to_(to) {}
  void progress(const std::string& line) override {
    std::lock_guard<std::mutex> lock(m_);
    to_.progress(line);
  }
  void notice(const std::string& line) override {
    std::lock_guard<std::mutex> lock(m_);
    to_.notice(line);
  }
  void update(const core::RunProgress& p) override {
    std::lock_guard<std::mutex> lock(m_);
    to_.update(p);
  }
  bool stop_requested() override { return to_.stop_requested(); }
  bool end_now_requested() override { return to_.end_now_requested(); }
  std::string stop_hint() const override { return to_.stop_hint(); }

 private:
  core::RunObserver& to_;
  std::mutex m_;
};

// What became of one gathered entry.
struct Outcome {
  std::optional<core::FileEntry> entry;  // read (or failed); none when no reader took it
  std::optional<std::string> unread;     // why it was not read
  bool not_started = false;              // a stop came before its turn
};

// Reads one file on a worker, holding one of the run's cores meanwhile.
Outcome read_one(const Gathered& item, const core::CodeList& codes, readers::ReadContext ctx,
                 ProgressTracker& progress) {
  if (ctx.stopped()) return {std::nullopt, std::nullopt, true};
  ctx.spare->acquire();
  const std::string name = text::printable(base_name(item.path));
  progress.file_started(name);
  ctx.emit("Reading " + name + " ...");
  Outcome out;
  // Looked at again as it is read: a record replaced by a named pipe or a
  // device after the folder was listed is named, never waited on.
  if (auto why = core::sys::not_regular(item.path)) {
    out.unread = std::move(why);
  } else {
    out.entry = process_file(item.path, codes, ctx);
  }
  // A single target of a type no reader handles: say so rather than report
  // it as a file without findings.
  if (!out.entry && !out.unread) out.unread = unsupported_reason(item.path);
  ctx.spare->release();
  progress.file_done();
  return out;
}

// Waits for a file's outcome; false when the user asks, meanwhile, to end
// now rather than wait for it.
bool wait_for_outcome(std::future<Outcome>& outcome, const readers::ReadContext& ctx) {
  while (outcome.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    if (ctx.out().end_now_requested()) return false;
  return true;
}

// What the file readers use while a run lasts. Each file's task holds it:
// when the user asks to end now, readers still inside a file are not waited
// for, and it lasts until the last of them is done.
struct ReadingState {
  ReadingState(core::CodeList list, core::CodeList icd9_list, std::vector<Gathered> gathered, core::RunObserver& to,
               unsigned jobs, int ocr_workers)
      : codes(std::move(list)),
        icd9(std::move(icd9_list)),
        files(std::move(gathered)),
        observer(to),
        cores(jobs),
        progress(observer, files.size(), ocr_workers) {}
  const core::CodeList codes, icd9;
  const std::vector<Gathered> files;
  OneAtATime observer;
  std::optional<readers::OcrPool> ocr_pool;
  core::CoreSlots cores;
  ProgressTracker progress;
};

// The file loop: files read on the run's workers, a few ahead of the one
// taken next, and taken in gathered order, so the record is that of a reading
// one file at a time. A stop starts no new file; files being read end as
// their readers end them.
void read_files(const std::shared_ptr<ReadingState>& state, readers::ReadContext ctx, unsigned jobs, bool unique,
                core::RunRecord& record) {
  const std::vector<Gathered>& files = state->files;
  ProgressTracker& progress = state->progress;
  ctx.progress = &progress;
  // Left running, never joined, when the user asks to end now: a worker may
  // be inside a library call that cannot be cut short.
  auto owned = std::make_unique<core::TaskPool>(jobs);
  core::TaskPool& pool = *owned;
  std::deque<std::pair<std::size_t, std::future<Outcome>>> ahead;  // gathered index, outcome
  std::size_t next = 0;
  const std::size_t window = 2 * static_cast<std::size_t>(jobs);
  auto send = [&] {
    while (next < files.size() && ahead.size() < window && !ctx.stopped()) {
      const Gathered& item = files[next];
      if (item.unread) {
        std::promise<Outcome> known;
        known.set_value({std::nullopt, item.unread, false});
        ahead.emplace_back(next++, known.get_future());
        progress.file_done();
        continue;
      }
      ahead.emplace_back(
          next++, pool.submit([state, &item, ctx] { return read_one(item, state->codes, ctx, state->progress); }));
    }
  };
  auto take = [&](std::size_t index, Outcome got) {
    const std::string& path = files[index].path;
    if (got.not_started) {
      record.stopped = true;
      record.not_reached.push_back(path);
      return;
    }
    if (!got.entry) {
      record.unread.push_back({path, *got.unread, record.files.size()});
      return;
    }
    core::FileEntry& entry = *got.entry;
    if (entry.stopped) record.stopped = true;
    if (unique && !entry.error) entry.rows = collapse_duplicates(entry.rows);
    record.files.push_back(std::move(entry));
  };
  for (send(); !ahead.empty(); send()) {
    auto& [index, outcome] = ahead.front();
    if (!wait_for_outcome(outcome, ctx)) {
      // What is done is written now; the files still in hand are not read.
      record.stopped = true;
      for (auto& [i, pending] : ahead) {
        if (pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
          take(i, pending.get());
        else
          record.not_reached.push_back(files[i].path);
      }
      ahead.clear();
      (void)owned.release();
      break;
    }
    take(index, outcome.get());
    ahead.pop_front();
  }
  if (next < files.size()) {
    record.stopped = true;
    for (; next < files.size(); ++next) record.not_reached.push_back(files[next].path);
  }
}

// The gathered entries less this run's own report and the documents beside
// it (its earlier copies, the partial one included): they are outputs, not
// records, and need no mention. Other earlier outputs stay, listed unread.
std::vector<Gathered> without_own_outputs(std::vector<Gathered> files, const std::string& output) {
  if (output.empty()) return files;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path out = core::sys::path(output);
  const fs::path dir = fs::weakly_canonical(fs::absolute(out, ec).parent_path(), ec);
  const std::string stem = core::sys::text(out.stem());
  std::erase_if(files, [&](const Gathered& g) {
    if (!g.earlier_output) return false;
    const fs::path p = core::sys::path(g.path);
    std::error_code ec2;
    return core::sys::text(p.filename()).rfind(stem, 0) == 0 &&
           fs::weakly_canonical(fs::absolute(p, ec2).parent_path(), ec2) == dir;
  });
  return files;
}

// A file whose reader ended early says why: its time ran out (the run goes
// on), or the run was stopped (a PDF says how many pages it read).
void note_early_end(core::FileEntry& entry, const readers::ReadContext& ctx) {
  const bool by_user = ctx.observer && ctx.observer->stop_requested();
  if (!by_user && ctx.timed_out()) {
    entry.stopped = false;
    entry.notes.push_back({core::NoteKind::kTimedOut, {}, static_cast<std::size_t>(FILE_SECONDS), {}});
    return;
  }
  const bool noted = std::any_of(entry.notes.begin(), entry.notes.end(),
                                 [](const core::FileNote& n) { return n.kind == core::NoteKind::kStopped; });
  if (!noted) entry.notes.push_back({core::NoteKind::kStoppedInFile, {}, 0, {}});
}

// A file that changed while it was read (grew, shrank, was replaced) says
// so: what was read of it may not be what it holds now.
void note_change(core::FileEntry& entry, const std::optional<core::sys::FileStamp>& before,
                 const std::optional<core::sys::FileStamp>& after) {
  if (!before || before == after) return;
  std::string how = "it was removed or replaced";
  if (after && after->regular && after->id == before->id) {
    if (after->size < before->size)
      how = "it shrank from " + std::to_string(before->size) + " to " + std::to_string(after->size) + " bytes";
    else if (after->size > before->size)
      how = "it grew from " + std::to_string(before->size) + " to " + std::to_string(after->size) + " bytes";
    else
      how = "it was written to";
  }
  entry.notes.push_back({core::NoteKind::kChangedWhileRead, {}, 0, how});
}

RunSummary summarise(const core::RunRecord& record) {
  RunSummary s;
  s.rows = record.tallies.rows;
  s.files = record.gathered;
  s.codes = record.tallies.consolidated;
  std::sort(s.codes.begin(), s.codes.end());
  s.stopped = record.stopped;
  for (const auto& f : record.files) (f.stopped ? s.files_partial : s.files_full)++;
  s.files_not_reached = record.not_reached.size();
  return s;
}

std::string closing_line(const RunSummary& s, bool saved) {
  const std::string rows = std::to_string(s.rows) + " clinical record entry line(s)";
  if (!s.stopped) return "Done - " + rows + "." + (saved ? " Report saved." : "");
  return "Stopped - " + rows + " found before the stop." + (saved ? " Partial report saved." : "");
}

}  // namespace

std::optional<core::FileEntry> process_file(const std::string& path, const core::CodeList& codes,
                                            const readers::ReadContext& ctx) {
  const readers::Recognised recognised = readers::recognise(readers::Source::file(path), path);
  if (!recognised.format) return std::nullopt;
  core::FileEntry entry;
  entry.path = path;
  readers::ReadContext file_ctx = ctx;
  if (!recognised.format->pages_timed)
    file_ctx.deadline = std::min(ctx.deadline, std::chrono::steady_clock::now() + std::chrono::seconds(FILE_SECONDS));
  const std::optional<core::sys::FileStamp> before = core::sys::stamp(path);
  try {
    read_file_as(*recognised.format, path, codes, file_ctx, entry);
  } catch (const std::bad_alloc&) {
    entry.error = "the file needs more memory than the limit allows";
  } catch (const std::exception& e) {
    entry.error = core::plain_failure(e);
  } catch (...) {
    entry.error = "unknown failure";
  }
  if (entry.stopped && !entry.error) note_early_end(entry, file_ctx);
  note_change(entry, before, core::sys::stamp(path));
  if (entry.error) {
    entry.rows.clear();
  } else {
    // A record's wording (a clinical XML displayName of megabytes) is kept
    // to a length a reader can take in, in every output alike.
    for (core::Row& row : entry.rows)
      if (row.desc.size() > text::DESCRIPTION_LIMIT) row.desc = text::cut(row.desc);
    entry.rows = scan::merge_duplicate_names(std::move(entry.rows), entry.grain);
  }
  return entry;
}

RunResult run_extraction(const std::string& target, const std::string& output, const RunOptions& options) {
  readers::ReadContext ctx;
  ctx.ocr = !options.no_ocr;
  ctx.wide_headings = options.wide_headings;
  ctx.all_coded = options.all_coded;
  ctx.observer = options.observer;

  core::CodeList codes = core::load_codes(data_dir(options, core::CODE_LIST_FILE));
  core::CodeList icd9 = core::load_icd9_codes(data_dir(options, core::ICD9_LIST_FILE));
  std::error_code ec;
  if (!target.empty() && !std::filesystem::exists(std::filesystem::symlink_status(core::sys::path(target), ec)))
    throw core::BadInputError(text::printable(target) + ": no such file or folder");
  std::vector<Gathered> files = without_own_outputs(gather(target), options.write_report ? output : "");
  if (std::all_of(files.begin(), files.end(), [](const Gathered& g) { return g.earlier_output; }))
    throw core::BadInputError("No supported files (" + readers::supported_extensions() +
                              ") to scan. (Reports written by this tool are skipped.)");

  if (options.write_report) {
    check_report_path(output, files);
    core::remove_stale_copies(output, core::sys::stem(output));
    // Minutes of reading must not end in a report that cannot be written.
    core::check_writable(output);
  }
  auto record = std::make_shared<core::RunRecord>();
  record->target = target;
  record->output = output;
  record->unique = options.unique;
  record->wide_headings = options.wide_headings;
  record->all_coded = options.all_coded;
  record->gathered = files.size();
  record->started = core::local_minute();
  const unsigned jobs = options.jobs > 0 ? static_cast<unsigned>(options.jobs) : core::cores();
  ctx.ocr_workers = options.jobs > 0 ? options.jobs : readers::default_ocr_workers();
  const auto shared = std::make_shared<ReadingState>(std::move(codes), std::move(icd9), std::move(files), ctx.out(),
                                                     jobs, ctx.ocr_workers);
  ReadingState& state = *shared;
  if (!state.icd9.empty()) ctx.icd9 = &state.icd9;
  ctx.observer = &state.observer;
  // The run's OCR workers and engines end with the run.
  if (ctx.ocr) {
    std::shared_ptr<const readers::OcrCache> cache;
    if (!options.ocr_cache_dir.empty())
      cache = std::make_shared<readers::OcrCache>(options.ocr_cache_dir, options.ocr_cache_limit);
    ctx.ocr_pool = &state.ocr_pool.emplace(ctx.ocr_workers, std::move(cache));
  }
  ctx.spare = &state.cores;
  read_files(shared, ctx, jobs, options.unique, *record);
  record->tallies = tally_codes(record->files);
  record->refs = load_references(record->tallies, options, ctx);
  record->when = core::local_minute();
  const std::string destination = options.write_report ? report_destination(output, record->stopped) : output;
  record->output = destination;

  RunResult result;
  result.report = report::render_report(*record, jobs);
  if (options.write_report) {
    core::ReplaceTogether together;
    // The file ends with a line break; the text handed back does not.
    result.report.push_back('\n');
    together.stage(destination, result.report);
    result.report.pop_back();
    if (options.beside)
      for (const auto& [suffix, text] : options.beside(*record)) {
        result.beside_paths.push_back(core::beside_report(destination, suffix));
        together.stage(result.beside_paths.back(), text);
      }
    together.commit();
    result.report_path = destination;
    if (destination != output) {
      result.kept_report = output;
      ctx.notice("The earlier complete report " + text::printable(output) +
                 " was kept; this stopped run's report was written beside it: " + text::printable(destination));
    }
  }
  result.summary = summarise(*record);
  result.record = std::move(record);
  ctx.notice(closing_line(result.summary, options.write_report));
  return result;
}

}  // namespace icd::run
