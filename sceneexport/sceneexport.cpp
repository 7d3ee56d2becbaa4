// sceneexport: converts a folder of primitive XML files and mesh files into one FBX scene.
//   sceneexport <input folder> <output.fbx> [version] [binary] [axis] [unit] [texture] [embed] [texture set]

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "sceneexport/sceneexportconverter.h"

namespace {

// atoi's reading (leading number, else 0) without its undefined result on overflow.
int ReadNumber(const char* text) {
  errno = 0;
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

SceneExportSettings SettingsFromArguments(int argc, char** argv) {
  SceneExportSettings settings;
  int unitSelector = 0;
  for (int position = 1; position < argc && position <= 9; ++position) {
    const char* text = argv[position];
    switch (position) {
      case 1: settings.inputFolder = text; break;
      case 2: settings.outputPath = text; break;
      case 3: settings.versionSelector = ReadNumber(text); break;
      case 4: settings.binaryWriter = ReadNumber(text) == 1; break;
      case 5: settings.axisFlag = ReadNumber(text); break;
      case 6: unitSelector = ReadNumber(text); break;
      case 7: settings.texture = ReadNumber(text) == 1; break;
      case 8: settings.embedMedia = ReadNumber(text) == 1; break;
      case 9: settings.textureSet = ReadNumber(text); break;
    }
  }
  settings.unitScale = SceneExportConverter::UnitScaleOf(unitSelector);
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  bool converted = false;
  {
    SceneExportConverter converter(SettingsFromArguments(argc, argv));
    converter.Initialize();
    converted = converter.ConvertMain();
  }  // the converter writes the end time into the log and closes it
  return converted ? 0 : -99;
}
