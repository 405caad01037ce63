#include <cstdio>

int main() {
  std::fprintf(stderr, "vxbraidlet: the main window is not built yet.\n");
  return 1;
}
