// Whether a save context is still as a new one: a caller that lends one context to save after save gives it up
// for a new one when a save left anything behind. Kept beside the context, which knows its own fields.
#pragma once

class CKV3TransferSaveContext;

bool KV3SaveContextIsAsNew(const CKV3TransferSaveContext& context);
