#pragma once
// VarnoxBaseEnv: the product family's process environment: the application identity that
// names the user configuration file, reading that file, text conversions between the
// narrow code page (UTF-8 on Linux), UTF-16 and UTF-8, directory creation and a small
// vector helper.
//
// The user configuration of company C, application A and file name F is
//   ${XDG_CONFIG_HOME:-$HOME/.config}/C/A/F
// and is read like a Windows profile file: "[section]" headers, "key=value" lines, sections
// and keys compared without regard to ASCII case, the first match in file order wins,
// blanks around names and values trimmed, lines starting with ";" or "#" are comments,
// LF or CRLF line ends, UTF-8 with or without BOM, or UTF-16LE with BOM. The file is read
// anew by every ReadUserConfig call, so a changed file or environment takes effect at once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vxbase {

class VarnoxBaseEnv {
public:
  VarnoxBaseEnv() = delete;

  // --- Identity -------------------------------------------------------------------------
  // Company folder of the user configuration (for example u"CORVANE").
  static void SetCompanyName(std::u16string_view name);
  // Application folder of the user configuration (for example u"Varnox").
  static void SetApplicationName(std::u16string_view name);
  // File name of the user configuration (for example u"Varnox.ini"); false, and the name
  // unchanged, when it is empty, "." or "..", or holds a path separator.
  static bool SetApplicationConfigFileName(std::u16string_view fileName);
  static std::u16string GetCompanyName();
  static std::u16string GetApplicationName();
  static std::u16string GetApplicationConfigFileName();
  // Full path (UTF-8) of the user configuration file; empty when a part of the identity is
  // not set or neither XDG_CONFIG_HOME (absolute) nor HOME is set.
  static std::string GetUserConfigFilePath();

  // --- User configuration ---------------------------------------------------------------
  // Each overload returns true when the key exists in the section and its text converts to
  // the value's type (numbers and booleans: the whole trimmed text). Otherwise it returns
  // false and sets the value to *defaultValue when a default is given, else leaves it
  // unchanged. userScope selects the user's file; Linux has only that scope, so both values
  // read the same file (every caller passes true).
  //
  // Text into a caller's buffer of bufferSize characters (terminating zero included). A
  // value that does not fit is not cut: the call returns false as if the key were absent.
  static bool ReadUserConfig(const char16_t* section, const char16_t* key, char16_t* buffer, std::size_t bufferSize,
                             const char16_t* defaultValue, bool userScope);
  template <std::size_t N>
  static bool ReadUserConfig(const char16_t* section, const char16_t* key, char16_t (&buffer)[N],
                             const char16_t* defaultValue, bool userScope) {
    return ReadUserConfig(section, key, buffer, N, defaultValue, userScope);
  }
  // Text of any length. A present but empty key gives true and an empty text.
  static bool ReadUserConfig(const char16_t* section, const char16_t* key, std::u16string& value,
                             const char16_t* defaultValue, bool userScope);
  // Decimal integer with optional sign, within the 32-bit range (Windows long).
  static bool ReadUserConfig(const char16_t* section, const char16_t* key, int32_t& value, const int32_t* defaultValue,
                             bool userScope);
  // "1", "true", "yes", "on" or "0", "false", "no", "off", without regard to ASCII case.
  static bool ReadUserConfig(const char16_t* section, const char16_t* key, bool& value, const bool* defaultValue,
                             bool userScope);
  // Decimal floating-point number in the C locale ("1.5", "-2", "1e-3").
  static bool ReadUserConfig(const char16_t* section, const char16_t* key, double& value, const double* defaultValue,
                             bool userScope);

  // --- Text conversions -----------------------------------------------------------------
  // The narrow "ANSI code page" is UTF-8 here. Ill-formed input (a stray byte, an unpaired
  // surrogate) becomes U+FFFD; nothing is cut. Narrow texts are also paths, which are bytes:
  // ConvertStringAcpIntoUCS2 keeps each byte that is not part of a UTF-8 character as the
  // unpaired surrogate U+DC00 + byte (0x80..0xFF), and ConvertStringUCS2IntoAcp turns such
  // a surrogate back into its byte, so a path survives the round trip exactly; the UTF-8
  // conversion makes it U+FFFD, as it does every unpaired surrogate.
  static std::u16string ConvertStringAcpIntoUCS2(std::string_view acp);
  static std::string ConvertStringUCS2IntoAcp(std::u16string_view ucs2);
  static std::u16string ConvertStringUTF8IntoUCS2(std::string_view utf8);
  static std::string ConvertStringUCS2IntoUTF8(std::u16string_view ucs2);

  // --- Directories ----------------------------------------------------------------------
  // Creates the directory with its missing parents ("/" and "\" both separate); true when
  // it exists as a directory afterwards.
  static bool CreateDirectories(std::u16string_view path);

  // --- Vectors --------------------------------------------------------------------------
  // result = a x b (three doubles each); result may alias a or b.
  static void BfVecPrd(const double* a, const double* b, double* result);
};

}  // namespace vxbase
