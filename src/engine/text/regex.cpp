// Compiles patterns with PCRE2 and runs them over decoded text; the unit width has to be defined
// before pcre2.h is included. The compiled code belongs to the Regex, while match data, limits and
// JIT stack sit in one ThreadState per thread, reused from call to call. The public match methods
// differ only in the options they hand to run, which copies the offsets into the caller's Match,
// so a result outlives the next match on that thread.
#define PCRE2_CODE_UNIT_WIDTH 32
#include "text/regex.h"
#include "text/per_thread.h"

#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/utf.h"

namespace icd::text {
namespace {

// These bound the backtracking of one pcre2_match call; going over either gives a negative code,
// which run reports as no match.
constexpr uint32_t MATCH_LIMIT = 2'000'000;
constexpr uint32_t DEPTH_LIMIT = 10'000;

// Per-thread match resources: match data, a match context with limits and a
// JIT stack large enough for page-sized subjects.
struct ThreadState {
  pcre2_match_data* data = nullptr;
  pcre2_match_context* ctx = nullptr;
  pcre2_jit_stack* stack = nullptr;
  ThreadState() {
    data = pcre2_match_data_create(Match::MAX_GROUPS, nullptr);
    ctx = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(ctx, MATCH_LIMIT);
    pcre2_set_depth_limit(ctx, DEPTH_LIMIT);
    stack = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);
    // Without this stack, JIT code uses PCRE2's small default on the machine stack, so a failed
    // creation is tolerated.
    if (stack) pcre2_jit_stack_assign(ctx, nullptr, stack);
  }
  ~ThreadState() {
    pcre2_jit_stack_free(stack);
    pcre2_match_context_free(ctx);
    pcre2_match_data_free(data);
  }
};

ThreadState& thread_state() { return per_thread<ThreadState, ThreadState>(); }

}  // namespace

Regex::Regex(std::string_view pattern, unsigned flags) {
  const std::u32string p = decode_lenient_keep_bom(pattern);
  uint32_t options = PCRE2_UTF | PCRE2_UCP;
  if (flags & kCaseless) options |= PCRE2_CASELESS;
  int err = 0;
  PCRE2_SIZE off = 0;
  auto* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data()), p.size(), options, &err, &off, nullptr);
  if (!code) {
    PCRE2_UCHAR msg[256];
    pcre2_get_error_message(err, msg, 256);
    std::string m;
    for (PCRE2_UCHAR* c = msg; *c; ++c) append_utf8(m, *c);
    std::fprintf(stderr, "internal error: pattern %.*s: %s at %zu\n", static_cast<int>(pattern.size()), pattern.data(),
                 m.c_str(), off);
    std::abort();
  }
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter on failure
  code_ = code;
}

Regex::~Regex() { pcre2_code_free(static_cast<pcre2_code*>(code_)); }

bool Regex::run(std::u32string_view subject, std::size_t start, unsigned options, Match& m) const {
  if (start > subject.size()) return false;
  ThreadState& st = thread_state();
  static const char32_t kEmpty[1] = {0};
  // An empty view may hold a null pointer, yet it must still be matched, since a pattern such as
  // a* matches empty text.
  if (subject.data() == nullptr) subject = std::u32string_view(kEmpty, 0);
  // Subjects are always produced by this module's decoder, so they are valid.
  const int rc = pcre2_match(static_cast<pcre2_code*>(code_), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                             subject.size(), start, options | PCRE2_NO_UTF_CHECK, st.data, st.ctx);
  // Zero means a group beyond the MAX_GROUPS pairs was set, so a pattern should have at most 15
  // capturing groups.
  if (rc <= 0) return false;  // no match, engine error or limit hit
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(st.data);
  const int pairs = static_cast<int>(pcre2_get_ovector_count(st.data));
  m.count_ = pairs < Match::MAX_GROUPS ? pairs : Match::MAX_GROUPS;
  for (int g = 0; g < m.count_; ++g) {
    // rc is one more than the highest group set, and lower groups can be unset too: (a)|(b) on "b"
    // gives rc 3 with group 1 unset.
    if (g < rc && ov[2 * g] != PCRE2_UNSET) {
      m.b_[g] = ov[2 * g];
      m.e_[g] = ov[2 * g + 1];
    } else {
      m.b_[g] = m.e_[g] = Match::npos;
    }
  }
  return true;
}

bool Regex::search(std::u32string_view subject, std::size_t start, Match& m) const { return run(subject, start, 0, m); }

bool Regex::match_at(std::u32string_view subject, std::size_t pos, Match& m) const {
  return run(subject, pos, PCRE2_ANCHORED, m);
}

bool Regex::full_match(std::u32string_view subject, Match& m) const {
  return run(subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED, m);
}

}  // namespace icd::text
