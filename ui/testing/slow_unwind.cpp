// Linked into the Qt test programs that ask for it (wemb_ui_test's SLOW_UNWIND). Qt's libraries are
// built without frame pointers, so only the slow unwinder records the frames inside them that the
// suppressions of lsan.supp name. It made the view tests' allocations several times as costly (a
// scenario's processor time fourfold), so the other programs keep the fast one, which records our own
// frames up to the first that Qt called. An ASAN_OPTIONS of the environment still wins.
extern "C" const char *__asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
