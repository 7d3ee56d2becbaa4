// vxbase-dump: reads primitive XML files and prints their models, groups and elements by kind.
//   vxbase-dump [--details] FILE...
// Exit code 0, or 2 when a file cannot be read (the reader's message goes to standard error).

#include "platform/vxbase/varnoxbaseenv.h"
#include "platform/vxbase/vxuprimitivedump.h"
#include "platform/vxbase/vxuprojectfile.h"

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
  bool details = false;
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--details") == 0) {
      details = true;
      continue;
    }
    vxbase::VxmFiles files;
    try {
      vxbase::VxuProjectFile::ReadPrimitiveXmlFile(vxbase::VarnoxBaseEnv::ConvertStringAcpIntoUCS2(argv[i]), files);
    } catch (const vxbase::VxuProjectFileError& error) {
      std::cerr << error.what() << "\n";
      status = 2;
      continue;
    }
    std::cout << argv[i] << "\n";
    vxbase::VxuPrimitiveDump::Print(files, std::cout, details);
  }
  return status;
}
