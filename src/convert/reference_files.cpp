/*
 * Turns the named sources into two reference files with a manifest for each. The sources are read
 * whole, parsed, and joined into the DC reference, which is written and then read back through the
 * program's loader. The ICD-9-CM bridge comes second because its JSON is computed against that
 * loaded reference. Both halves share the code list and its receipt, and a failure at any step is
 * thrown to the caller.
 */
#include "convert/reference_files.h"

#include <filesystem>
#include <set>
#include <stdexcept>

#include "convert/dc_build.h"
#include "convert/gem_build.h"
#include "core/content_hash.h"
#include "core/file_io.h"
#include "reference/dc_reference.h"
#include "reference/gem_reference.h"

namespace icd::convert {
namespace {

namespace fs = std::filesystem;

// A source's receipt: file name, SHA-256, byte count and row count. Keeping the file name without
// its folder lets the same sources give the same receipt wherever they are stored.
SourceFile described(const std::string& path, const std::string& bytes, std::size_t rows) {
  return {fs::path(path).filename().string(), core::sha256_hex(bytes), bytes.size(), rows};
}

// Written under a temporary name and renamed, so a stopped build leaves no
// half file where the programs look.
void write_whole(const fs::path& path, const std::string& bytes) {
  // The temporary file sits beside its target because a rename cannot cross file systems. If the
  // write throws, the file already at the target is untouched.
  const fs::path part = path.string() + ".part";
  core::write_file(part.string(), bytes);
  fs::rename(part, path);
}

}  // namespace

// The order matters: DC files, DC load, then bridge files and bridge load. A refused DC reference
// stops the build before the bridge is begun, but the files written up to that point stay in the
// folder.
std::string build_reference_files(const ReferenceSources& sources, const std::string& out_dir) {
  const std::string &code_list_path = sources.code_list, &tabular_path = sources.tabular, &va_dir = sources.va_dir,
                    &reviewed_path = sources.reviewed, &gem_path = sources.gem;
  // Every source is read before anything is written, so a missing or unreadable one leaves the
  // output folder unchanged.
  const std::string code_bytes = core::read_file(code_list_path);
  const std::string tabular_gz = core::read_file(tabular_path);
  const std::string cond_bytes = core::read_file((fs::path(va_dir) / "cc_taxonomy_master_v0.3.csv").string());
  const std::string dcs_bytes = core::read_file((fs::path(va_dir) / "dc_lookup_v0.5.csv").string());
  const std::string reviewed_bytes = core::read_file(reviewed_path);
  const std::string gem_bytes = core::read_file(gem_path);

  const CodeTitles codes = parse_code_list(code_bytes);
  const VaTables va = read_va_tables(cond_bytes, dcs_bytes);
  const auto reviewed = parse_reviewed(reviewed_bytes);
  const TabularTerms tabular = parse_tabular(gunzip(tabular_gz));
  const DcBuild dc = build_dc(codes, tabular, va, reviewed);

  const auto code_list = described(code_list_path, code_bytes, codes.size());
  // The receipts hash the bytes as read; for the tabular list that is the compressed file, while
  // its row count is the number of codes that have terms.
  const std::string dc_json = dc_reference_json(
      dc, described("cc_taxonomy_master_v0.3.csv", cond_bytes, va.condition_rows),
      {described("dc_lookup_v0.5.csv", dcs_bytes, va.dc_rows), described(tabular_path, tabular_gz, tabular.size()),
       described(reviewed_path, reviewed_bytes, reviewed.size())},
      code_list);
  fs::create_directories(out_dir);
  const fs::path out(out_dir);
  write_whole(out / reference::DC_REF_NAME, dc_json);
  write_whole(out / reference::DC_MANIFEST_NAME,
              manifest_json(reference::DC_REF_SCHEMA, std::string(reference::DC_REF_NAME), dc_json));
  // Loading from the folder tests what actually reached the disk, manifest included, and gives the
  // handle the bridge needs below.
  const auto loaded = reference::load_dc_reference(out_dir);
  if (!loaded.handle) throw std::runtime_error("the DC reference just built is refused: " + loaded.refusal);

  // The bridge needs the codes alone, without their titles, as a set.
  std::set<std::string> code_set;
  for (const auto& c : codes) code_set.insert(c.first);
  const auto gem_rows = parse_gem(gem_bytes);
  const GemBuild gem = build_gem(gem_rows);
  // dc_json is the same string that was written as the DC file, so what the bridge records about
  // those bytes agrees with the file beside it.
  const std::string gem_json = gem_reference_json(gem, described(gem_path, gem_bytes, gem_rows.size()), code_list,
                                                  code_set, *loaded.handle, dc_json);
  write_whole(out / reference::GEM_REF_NAME, gem_json);
  write_whole(out / reference::GEM_MANIFEST_NAME, manifest_json("", std::string(reference::GEM_REF_NAME), gem_json));
  const auto gem_loaded = reference::load_gem_reference(out_dir);
  if (!gem_loaded.handle) throw std::runtime_error("the ICD-9-CM bridge just built is refused: " + gem_loaded.refusal);

  return "DC reference: " + std::to_string(dc.direct.size()) + " direct rows (" + std::to_string(dc.verified) +
         " verified, " + std::to_string(dc.matched) + " high), " + std::to_string(dc.derived.size()) + " derived and " +
         std::to_string(dc.ambiguous.size()) + " ambiguous categories, " + std::to_string(dc.dc_names.size()) +
         " DC names\nICD-9-CM bridge: " + std::to_string(gem.bridge.size()) + " codes, " +
         std::to_string(gem.no_map.size()) + " with no map\n";
}

}  // namespace icd::convert
