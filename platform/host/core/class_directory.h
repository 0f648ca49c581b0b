// The host's class directory: an entry for every class the host knows, whether
// its plug-in file is loaded or marked for deferred loading. A deferred file's
// classes are listed from the file's description; asking an entry for its full
// descriptor makes the host load the file.
#pragma once

#include "platform/host/core/class_desc.h"

#include <string>

class ClassEntry {
public:
  ClassEntry(SClass_ID superClass, Class_ID classId) : superClass_(superClass), classId_(classId) {}

  SClass_ID SuperClassID() const { return superClass_; }
  Class_ID ClassID() const { return classId_; }
  // Whether the class's plug-in file is loaded.
  bool IsLoaded() const;
  // The descriptor of a loaded class, else null.
  ClassDesc* CD() const;
  // The descriptor, completing a deferred load of the plug-in file first; null
  // when the file cannot be loaded.
  ClassDesc* FullCD();

private:
  SClass_ID superClass_;
  Class_ID classId_;
};

class ClassDirectory {
public:
  // The entry of a class of a loaded or deferred plug-in file, else null. Entries
  // live as long as the host.
  ClassEntry* FindClass(SClass_ID superClass, Class_ID classId);
};

class DllDir {
public:
  ClassDirectory& ClassDir() { return classDir_; }

private:
  ClassDirectory classDir_;
};

// The directory of plug-in files of the running host.
DllDir& TheDllDir();
