/* Archived, so that an archive of LTO objects has to take part in the link's code generation for
 * the report to find sink's figure. */
volatile int g_sunk;

__attribute__((noinline)) void sink(int value) {
  g_sunk = value;
}
