// Command-line switches the level-2 dictionaries honour. Switches are compared by string token, so their texts are
// only spelt here.
#pragma once

#include <plinth0/utlstringtoken.h>

namespace Plinth2Switch
{
// Takes a mod folder or an absolute path. InitLevel1 prefers it to the ZMOD variable, and an empty
// value counts as not given.
constexpr CUtlStringToken kGame = MakeStringToken("-game");
// This or -toolsmode is required before the dictionary's constructor sets up console
// communication.
constexpr CUtlStringToken kTools = MakeStringToken("-tools");
constexpr CUtlStringToken kToolsAlternate = MakeStringToken("-toolsmode");
constexpr CUtlStringToken kConsoleComm = MakeStringToken("-zconcomm");
constexpr CUtlStringToken kConsoleCommListen = MakeStringToken("-zconcomm_listen");
// Either of the two -no switches turns the console link off, even for a game or next to -zconcomm.
constexpr CUtlStringToken kNoConsoleComm = MakeStringToken("-nozconcomm");
constexpr CUtlStringToken kNoConsoleCommListen = MakeStringToken("-nozconcomm_listen");

constexpr CUtlStringToken kDeveloper = MakeStringToken("-dev");
// Changes both assertion prompts, where -dev sets just one. A store launch outside a debugger
// suppresses this switch entirely unless -assert_mode is there.
constexpr CUtlStringToken kDeveloperStrict = MakeStringToken("-dev_strict");
constexpr CUtlStringToken kStoreLaunch = MakeStringToken("-store_launch");
constexpr CUtlStringToken kAssertMode = MakeStringToken("-assert_mode");
// Makes invalid operations, division by zero and overflow trap in floating-point code.
constexpr CUtlStringToken kFloatingPointExceptions = MakeStringToken("-fpexceptions");
constexpr CUtlStringToken kNoIOBuffering = MakeStringToken("-noiobuffering");

constexpr CUtlStringToken kConLogFile = MakeStringToken("-con_logfile");
constexpr CUtlStringToken kConsoleLog = MakeStringToken("-consolelog");
// Turns the log on but supplies no file name; that comes from -consolelog or -con_logfile.
constexpr CUtlStringToken kConsoleLogDefault = MakeStringToken("-condebug");
constexpr CUtlStringToken kNoLogTimestamps = MakeStringToken("-consolelog_notimestamps");
// Number of old logs kept, numbered as in "console.log.1". With a count above 0,
// -consolelog_append is not looked at, since the previous log is renamed instead.
constexpr CUtlStringToken kLogCount = MakeStringToken("-consolelog_count");
constexpr CUtlStringToken kLogCountOld = MakeStringToken("-con_logcount");
constexpr CUtlStringToken kLogAppend = MakeStringToken("-consolelog_append");
constexpr CUtlStringToken kLogNoRedirect = MakeStringToken("-consolelog_noredirect");
constexpr CUtlStringToken kLogRedirect = MakeStringToken("-consolelog_redirect");

constexpr CUtlStringToken kFileSystemNoStartupOption = MakeStringToken("-fs_nostartupoption");
constexpr CUtlStringToken kContentRoot = MakeStringToken("-contentroot");
constexpr CUtlStringToken kPublicContent = MakeStringToken("-publiccontent");
constexpr CUtlStringToken kNonTools = MakeStringToken("-nontools");

constexpr CUtlStringToken kAddon = MakeStringToken("-addon");
constexpr CUtlStringToken kAddonPath = MakeStringToken("-addonpath");

constexpr CUtlStringToken kWindowSize = MakeStringToken("-windowsize");
constexpr CUtlStringToken kRenderSystem = MakeStringToken("-rendersystem");
constexpr CUtlStringToken kEmpty = MakeStringToken("-empty");
constexpr CUtlStringToken kVulkan = MakeStringToken("-vulkan");
constexpr CUtlStringToken kVulkanSM6 = MakeStringToken("-vulkan_sm6");
constexpr CUtlStringToken kDx11 = MakeStringToken("-dx11");
constexpr CUtlStringToken kSoftwareRasterizer = MakeStringToken("-softwarerasterizer");
constexpr CUtlStringToken kAdapter = MakeStringToken("-adapter");
constexpr CUtlStringToken kShaderModel = MakeStringToken("-shadermodel");
constexpr CUtlStringToken kRequestSM6 = MakeStringToken("-sm6");
} // namespace Plinth2Switch
