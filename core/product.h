// The product's fixed names, in one place: the window title (which is also
// the name of the single-instance event), the maker's address, the table
// file's name and the password setting with its default.
#pragma once

namespace tabrino {

inline constexpr char kMainWindowTitle[] = "Tabrino v0.2 静态编译版";
// The version as the companion tells it (the version resource's, in
// resources/tabrino.rc).
inline constexpr char kVersionText[] = "0.2.0";
inline constexpr char kMakerAddress[] = "https://morvane.example.com/";
inline constexpr char kTableFileName[] = "Date.Edb";
// The environment variable that sets the table's password, and the password
// used when it is not set.
inline constexpr char kTablePasswordSetting[] = "TABRINO_TABLE_PASSWORD";
// The new password of tabrino-cli rekey, when it is not typed.
inline constexpr char kNewTablePasswordSetting[] = "TABRINO_NEW_TABLE_PASSWORD";
inline constexpr char kDefaultTablePassword[] = "4096130";

}  // namespace tabrino
