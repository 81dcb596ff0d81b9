// Handle and id types of the element data model.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/uniqueid.h>

// 23-bit index, 9-bit serial; 0xFFFFFFFF is invalid.
enum DmElementHandle_t : uint32
{
	DMELEMENT_HANDLE_INVALID = 0xFFFFFFFFu
};

// Same layout as element handles.
enum DmAttributeHandle_t : uint32
{
	DMATTRIBUTE_HANDLE_INVALID = 0xFFFFFFFFu
};

// 20-bit index, 12-bit serial; -1 is invalid.
enum DmFileHandle_t : uint32
{
	DMFILEID_INVALID = 0xFFFFFFFFu
};

using DmElementId_t = UniqueId_t;

// Reference kinds counted on a handle: 0 plain holders, 1 strong (file roots), 2 undo records.
enum DmReferenceKind_t
{
	DM_REFERENCE_WEAK = 0,
	DM_REFERENCE_STRONG = 1,
	DM_REFERENCE_UNDO = 2,
};

// Traversal kinds of the element walks.
enum TraversalDepth_t
{
	TD_ALL = 0,        // every element attribute
	TD_DEEP = 1,       // skips attributes with FATTRIB_NEVERCOPY
	TD_SHALLOW = 2,    // only attributes with FATTRIB_MUSTCOPY and without FATTRIB_NEVERCOPY
	TD_NONE = 3,       // the element alone
};
