#include "table_error_words.h"

namespace tabrino {

const char* TableErrorText(TableError error) {
    switch (error) {
    case TableError::kNone:
        return "no error";
    case TableError::kNotFound:
        return "there is no such file";
    case TableError::kNotATable:
        return "the file is not a schedule table";
    case TableError::kNewerVersion:
        return "a newer version of the program wrote it; this one does not read it";
    case TableError::kWrongPasswordOrAltered:
        return "another password protects it, or it was altered";
    case TableError::kDamaged:
        return "the file is damaged";
    case TableError::kBusy:
        return "another program kept it locked past the wait";
    case TableError::kLocksUnsupported:
        return "its file system cannot lock it against other programs, which a change needs";
    case TableError::kReadOnly:
        return "it can be read but not written (a read-only file or folder)";
    case TableError::kIo:
        return "the system refused to read or write it";
    case TableError::kTooLarge:
        return "it holds, or the change would make it hold, more than this program reads (256 MB "
               "of schedules)";
    case TableError::kDiskFull:
        return "the disk has no room for the change";
    case TableError::kExists:
        return "a file of that name is there already";
    case TableError::kRekeyPending:
        return "its password was changed (rekey) and only the new password may change it now";
    }
    return "unknown error";
}

const char* TableErrorWords(TableError error) {
    switch (error) {
    case TableError::kWrongPasswordOrAltered:
        return "日程表文件 Date.Edb 无法用现在的密码打开：它是用另一个密码保存的，或者已被改动。";
    case TableError::kDamaged:
        return "日程表文件 Date.Edb 已损坏，无法读出其中的日程。";
    case TableError::kNewerVersion:
        return "日程表文件 Date.Edb 由更新版本的 Tabrino 保存，这个版本无法读取。";
    case TableError::kNotATable:
        return "Date.Edb 不是日程表文件。";
    case TableError::kBusy:
        return "日程表文件 Date.Edb 正被其他程序占用，等待之后仍无法打开。";
    case TableError::kLocksUnsupported:
        return "日程表文件 Date.Edb 所在的位置不支持文件锁定，无法安全地打开。";
    case TableError::kReadOnly:
        return "日程表文件 Date.Edb 是只读的，无法打开修改。";
    case TableError::kNotFound:
        return "无法在程序所在的文件夹里建立日程表文件 Date.Edb。";
    case TableError::kTooLarge:
        return "日程表文件 Date.Edb 大得超出了日程表的可能，无法读取。";
    case TableError::kRekeyPending:
        return "日程表文件 Date.Edb 的密码已经更换，只能用新密码修改。";
    case TableError::kNone:
    case TableError::kIo:
    case TableError::kDiskFull:
    case TableError::kExists:
        break;
    }
    return "系统拒绝读取日程表文件 Date.Edb。";
}

}  // namespace tabrino
