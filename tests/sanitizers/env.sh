# Sanitizer settings for the ASan/UBSan test build and the fuzz targets (sourced by scripts/test and
# scripts/fuzz). Only leaks of third-party functions are suppressed; each entry says which and why.
# shellcheck shell=bash
_marovane_sanitizers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The test programs that link Qt WebEngine add new_delete_type_mismatch=0 and have their leaks judged
# by tests/sanitizers/leaks.py (tests/CMakeLists.txt).
# fast_unwind_on_malloc=0: the frame-pointer unwinder stops inside libraries built without frame
# pointers (Mesa's driver), so a leak's stack would not reach the function a suppression names.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=0:detect_stack_use_after_return=0:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$_marovane_sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$_marovane_sanitizers/ubsan.supp:halt_on_error=1:print_stacktrace=1"
unset _marovane_sanitizers
