/* Linked into the image but referenced by nothing, so the link drops all of it: an indirect call
 * and a dynamic frame that are not in the image must not count. */
void (*volatile unusedHook)(void);
volatile int unusedCount;

void unusedIndirect(void) {
  unusedHook();
}

void unusedDynamic(void) {
  char bytes[unusedCount];
  bytes[0] = 0;
  unusedCount = bytes[unusedCount - 1];
}
