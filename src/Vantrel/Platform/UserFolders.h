#pragma once
// Where file dialogs of the app start.

#include <QString>

namespace vantrel::UserFolders {

// The user's documents folder when it exists, else the home folder. A dialog told to start in
// a folder that does not exist opens in the working directory instead, which for an app started
// from the desktop is no place the user chose.
QString documentsOrHome();

} // namespace vantrel::UserFolders
