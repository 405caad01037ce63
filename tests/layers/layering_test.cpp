// The layers of the source tree, checked on its includes. Each folder of src/ is a library that
// links only the ones below it (src/CMakeLists.txt): platform, shell, framework, index, engine,
// ui, app. A unit includes its own layer and the layers below: engine, index and framework never
// include ui; index never includes engine; platform never includes engine or ui. Qt headers
// stand only in src/ui and src/app (the shell's window services are the ui_* units of src/ui).
// The tools include the core (up to engine), the benchmark the window's document as well
// (ui/braidlet_document.h has no Qt); neither includes Qt.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kLayers = {"platform", "shell", "framework", "index", "engine", "ui", "app"};

int layer_of(const std::string& folder) {
  for (std::size_t i = 0; i < kLayers.size(); ++i)
    if (kLayers[i] == folder) return int(i);
  return -1;
}

bool is_qt_header(const std::string& name) {
  static const std::regex qt(R"((Qt\w*/.*|Q[A-Z]\w*|q\w+\.h))");
  return std::regex_match(name, qt) && name != "quadmath.h";
}

bool is_source(const fs::path& p) {
  const std::string e = p.extension().string();
  return e == ".cpp" || e == ".h" || e == ".inc";
}

// Every include of the tree below root (its src/, tools/ and bench/ folders) that crosses the
// layers, as "file:line: #include <name> (the rule)", the file relative to root.
std::vector<std::string> LayerFaults(const fs::path& root) {
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<std::string> faults;
  for (const char* top : {"src", "tools", "bench"}) {
    if (!fs::is_directory(root / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      if (!entry.is_regular_file() || !is_source(entry.path())) continue;
      const fs::path rel = fs::relative(entry.path(), root);
      auto part = rel.begin();
      const bool in_src = *part == "src";
      const int own = in_src ? layer_of((++part)->string()) : -1;
      const bool qt_allowed = in_src && (own == layer_of("ui") || own == layer_of("app"));
      // The tools use the core; the benchmark runs the phases through the window's document.
      const int limit = in_src ? own : layer_of(top == std::string("tools") ? "engine" : "ui");
      std::ifstream in(entry.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const std::string name = m[2];
        const std::string where = rel.generic_string() + ":" + std::to_string(n) + ": #include " + name;
        if (is_qt_header(name)) {
          if (!qt_allowed) faults.push_back(where + " (Qt only in src/ui and src/app)");
          continue;
        }
        if (m[1] != "\"") continue;
        const std::size_t slash = name.find('/');
        const int used = slash == std::string::npos ? -1 : layer_of(name.substr(0, slash));
        if (used < 0) continue;  // a header of the unit's own folder, or not of src/
        if (used > limit)
          faults.push_back(where + " (" + (in_src ? kLayers[std::size_t(own)] : std::string(top)) + " is below " +
                           kLayers[std::size_t(used)] + ")");
      }
    }
  }
  std::sort(faults.begin(), faults.end());
  return faults;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(Layers, NoIncludeOfTheTreeCrossesTheLayers) {
  const fs::path root = fs::path(VX_TEST_SOURCE_DIR).parent_path();
  ASSERT_TRUE(fs::is_directory(root / "src" / "engine")) << root;
  const std::vector<std::string> faults = LayerFaults(root);
  EXPECT_TRUE(faults.empty()) << joined(faults);
}

// The check itself: a small tree with one include of each forbidden kind, beside allowed ones.
TEST(Layers, EachForbiddenIncludeIsFound) {
  vxtest::TempDir dir;
  const fs::path root = dir.path();
  auto put = [&](const std::string& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    vxtest::WriteText((root / file).string(), text);
  };
  put("src/platform/a.cpp", "#include \"platform/b.h\"\n#include <vector>\n#include \"engine/x.h\"\n");
  put("src/platform/b.h", "  #  include \"ui/y.h\"\n#include \"local.inc\"\n");
  put("src/shell/c.cpp", "#include <QString>\n#include \"platform/b.h\"\n#include \"framework/f.h\"\n");
  put("src/framework/d.cpp", "#include \"shell/c.h\"\n#include \"ui/ui_link.h\"\n");
  put("src/index/e.cpp", "#include \"framework/d.h\"\n#include \"engine/braidlet_base.h\"\n");
  put("src/engine/f.cpp", "#include \"index/e.h\"\n#include <QtCore/QObject>\n#include \"ui/z.h\"\n");
  put("src/ui/g.cpp", "#include <QWidget>\n#include <qglobal.h>\n#include \"engine/f.h\"\n");
  put("src/app/main.cpp", "#include <QApplication>\n#include \"ui/g.h\"\n");
  put("tools/t.cpp", "#include \"engine/f.h\"\n#include \"ui/g.h\"\n#include <quadmath.h>\n");
  put("bench/b.cpp", "#include \"ui/braidlet_document.h\"\n#include <QString>\n");
  put("src/engine/notes.txt", "#include \"ui/ignored.h\"\n");
  const std::vector<std::string> expected = {
      "bench/b.cpp:2: #include QString (Qt only in src/ui and src/app)",
      "src/engine/f.cpp:2: #include QtCore/QObject (Qt only in src/ui and src/app)",
      "src/engine/f.cpp:3: #include ui/z.h (engine is below ui)",
      "src/framework/d.cpp:2: #include ui/ui_link.h (framework is below ui)",
      "src/index/e.cpp:2: #include engine/braidlet_base.h (index is below engine)",
      "src/platform/a.cpp:3: #include engine/x.h (platform is below engine)",
      "src/platform/b.h:1: #include ui/y.h (platform is below ui)",
      "src/shell/c.cpp:1: #include QString (Qt only in src/ui and src/app)",
      "src/shell/c.cpp:3: #include framework/f.h (shell is below framework)",
      "tools/t.cpp:2: #include ui/g.h (tools is below ui)",
  };
  EXPECT_EQ(joined(LayerFaults(root)), joined(expected));
}

}  // namespace
