// Client side of the cross-process notification channel: posting notifications to the desktop notification
// program through a shared-memory mailbox, starting that program when no mailbox exists yet. Best effort
// throughout: what cannot be delivered is logged on the "ZNotify" channel and dropped.
#pragma once

#include <appframework/znotifymessage.h>
#include <plinth0/platform.h>

class KeyValues3;

constexpr int32 ZNOTIFY_CLIENT_PROTOCOL_VERSION = 1;
constexpr const char* ZNOTIFY_CHANNEL_NAME = "ZNotify";
// File name of the notification program, looked for in the executable's folder.
constexpr const char* ZNOTIFY_PROGRAM_NAME = "znotify_ui";

void ZNotifyBeginGroup(const char* group, const char* groupTitle, const char* message, int32 priority);
void ZNotifyEndGroup(const char* group, const char* message, int32 type, int32 priority);
// lineAndColumn: the line in the low 32 bits, the column in the high 32 bits.
void ZNotifyPostAt(const char* group, const char* message, int32 type, int32 priority, const char* sourceFile,
                   const char* sourceFileSearchPath, uint64 lineAndColumn);

// Decided once per process: not on a customer machine, not headless, "ZNOTIFY_DISABLE" unset.
bool IsZNotifyEnabled();
bool PostZNotify(const ZNotifyMessage& message);
// newerOut (may be null) tells whether the mailbox speaks a newer protocol than this client.
bool TrySendZNotify(const KeyValues3& message, bool* newerOut);
// The same on a named channel, starting the program at programPath when no mailbox answers.
bool TrySendZNotifyOnChannel(const char* channel, const char* programPath, const KeyValues3& message, bool* newerOut);

// The posted record with its relative source file resolved through the file system (GAMEROOT for "game/...",
// CONTENTROOT for "content/...", otherwise the message's own search path); false when nothing was resolved.
bool ResolveZNotifySourceFile(const ZNotifyMessage& message, ZNotifyMessage* resolved);
