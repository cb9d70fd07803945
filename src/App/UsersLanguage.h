#pragma once
// Loc's language for a process that must leave the user's files alone (a
// later launch, an answer to --help): the stored choice comes from a
// read-only look at the settings file.

namespace quavel::UsersLanguage {

// Call before the first text is translated.
void fromReadOnlySettings();

}  // namespace quavel::UsersLanguage
