// The main window's control and menu command ids, by the form names of the
// controls. The GUI tests find the controls by these same ids.
#pragma once

namespace tabrino {
namespace controls {

enum : int {
    // The controls, in the form's order (Tab walks it backwards).
    k标签_热键 = 1001,
    k按钮_默认,
    k超级链接框,
    k选择框1,
    k按钮,
    k编辑框1,
    k标签2,
    k日期框1,
    k编辑框2,
    k标签1,
    k超级列表框,
    k分组框2,
    k分组框1,
    // Menu commands: the list's context menu "右键", the tray menu "高级".
    k右键_删除 = 2001,
    k右键_修改 = 2002,
    // Its submenu "重复", in the order of recurrence::Preset (kNone first).
    k右键_不重复 = 2010,
    k右键_每天,
    k右键_工作日,
    k右键_每周,
    k右键_每月,
    k右键_每年,
    k右键_自定义,
    k菜单_显示 = 3001,
    k菜单_退出 = 3002,
    k菜单_同步设置 = 3003,
    k菜单_设置热键 = 3004,
    // The reminder pop-up's "稍后提醒" menu.
    k稍后_5分钟 = 4001,
    k稍后_15分钟,
    k稍后_1小时,
    k稍后_明天,
    // The dialog of "修改…" (its buttons are IDOK and IDCANCEL).
    k修改_名称 = 5001,
    k修改_日期,
    k修改_时间,
    k修改_重复,
    // The dialog of "同步设置…" (确定 and 取消 are IDOK and IDCANCEL).
    k同步_地址 = 5101,
    k同步_日历,
    k同步_用户,
    k同步_密码,
    k同步_状态,
    k同步_测试,
    k同步_停止,
    // The dialog of "设置热键…".
    k热键_键 = 5201,
    k热键_无,
};

}  // namespace controls
}  // namespace tabrino
