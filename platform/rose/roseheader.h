// Header entities of an ISO 10303-21 file. FILE_SCHEMA is written from the design's schema version.
#pragma once

#include <string>

#include "platform/rose/roseaggregate.h"
#include "platform/rose/roseobject.h"

// FILE_DESCRIPTION(description, implementation_level).
class file_description : public RoseObject {
public:
  static const RoseType* Type();
  ListOfString* description();               // created empty on first access
  const char* implementation_level() const;  // null until set; written "2;1" when unset
  void implementation_level(const char* value);
};

// FILE_NAME(name, time_stamp, author, organization, preprocessor_version, originating_system,
// authorization). Unset texts are written as the writer fills them (see RoseP21Writer).
class file_name : public RoseObject {
public:
  static const RoseType* Type();
  const char* name() const;
  void name(const char* value);
  void name(const std::string& value) { name(value.c_str()); }
  const char* time_stamp() const;
  void time_stamp(const char* value);  // ISO 8601; the time of writing when unset
  ListOfString* author();
  ListOfString* organization();
  const char* preprocessor_version() const;
  void preprocessor_version(const char* value);  // the product version text when unset
  const char* originating_system() const;
  void originating_system(const char* value);
  const char* authorization() const;
  void authorization(const char* value);
};
