// Library set-up of the IFC classes.
#pragma once

class RoseDesign;

// Loads the schema tables of IFC4 and IFC2X3 and maps every class onto them; call once before
// the first design is saved (later calls do nothing). Knows the schema names "IFC4" and
// "IFC2X3", the two it can write.
void IfclibInitialize();
// Sets the schema the design is written in: 1 IFC4, 2 IFC2X3. False (design unchanged) for
// another value or a null design.
bool IfclibSetSchemaVersion(RoseDesign* design, int version);
// Releases the library's tables; call after the last design was deleted.
void RoseShutdown();
// Process-wide schema version for designs whose own version was never set (1 by default).
bool IfclibSetSchemaVersion(int version);
int IfclibGetSchemaVersion();
