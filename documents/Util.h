#pragma once
// Small helpers of the documents side of the application.
#include <string>

class Util {
 public:
  // The user's documents folder: the first documents folder the system
  // reports for the user (tilde expanded), or the home folder plus
  // "Documents" when it reports none. Never fails.
  static std::string getPublicDocsDir();
};
