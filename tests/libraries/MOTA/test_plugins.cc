#include "MotaTestKit.h"

#include <MOTA/JParameterManager.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using motatest::MakeApplication;

const std::string kPluginDir = VEXMOOR_PLUGIN_DIR;

int CountedEvents(mota::JApplication& app, const char* key = "COUNTINGPLUGIN:EVENTS") {
  int value = -1;
  app.GetJParameterManager()->GetParameter(key, value);
  return value;
}

TEST(Plugins, APluginIsFoundAttachedAndRun) {
  // --sodir attaches every shared object of a folder: one holding this plugin alone.
  const std::filesystem::path folder = "plugins_of_one";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(kPluginDir + "/mota_counting_plugin.so", folder / "counting.so",
                             std::filesystem::copy_options::overwrite_existing);
  const std::vector<std::vector<std::string>> ways = {
      {"--plugin=mota_counting_plugin"},
      {"--so=" + kPluginDir + "/mota_counting_plugin.so"},
      {"--sodir=" + folder.string()},
  };
  for (const auto& way : ways) {
    std::vector<std::string> args = way;
    args.push_back("test:a:1x25");
    auto app = MakeApplication(args);
    app->AddPluginPath(kPluginDir);
    EXPECT_EQ(app->Run(nullptr, 3), 0) << way[0];
    EXPECT_EQ(CountedEvents(*app), 25) << way[0];
    app.reset();
  }
  std::filesystem::remove_all(folder);
}

TEST(Plugins, PluginPathFromTheEnvironment) {
  setenv("MOTA_PLUGIN_PATH", ("/nonexistent:" + kPluginDir).c_str(), 1);
  auto app = MakeApplication({"--plugin=mota_counting_plugin", "test:a:2x4"});
  EXPECT_EQ(app->Run(nullptr, 1), 0);
  unsetenv("MOTA_PLUGIN_PATH");
  EXPECT_EQ(CountedEvents(*app), 4);
}

TEST(Plugins, FiniPluginRunsWhenTheApplicationEnds) {
  const std::string marker = "fini_plugin_called";
  std::filesystem::remove(marker);
  setenv("COUNTINGPLUGIN_FINI_FILE", marker.c_str(), 1);
  auto app = MakeApplication({"--plugin=mota_counting_plugin", "test:a:1x2"});
  app->AddPluginPath(kPluginDir);
  EXPECT_EQ(app->Run(nullptr, 1), 0);
  EXPECT_FALSE(std::filesystem::exists(marker));
  app.reset();
  unsetenv("COUNTINGPLUGIN_FINI_FILE");
  EXPECT_TRUE(std::filesystem::exists(marker));
  std::filesystem::remove(marker);
}

TEST(Plugins, AMissingPluginIsNamedAndFailsTheRun) {
  auto app = MakeApplication({"--plugin=no_such_plugin", "test:a:1x3"});
  testing::internal::CaptureStderr();
  EXPECT_NE(app->Run(nullptr, 1), 0);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Plugin \"no_such_plugin\" not found"), std::string::npos) << errors;
}

}  // namespace
