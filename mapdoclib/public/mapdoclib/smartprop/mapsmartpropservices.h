// Records named by an element path and a model name, and the set that keeps the first record of each such name
// (paths equal, model names equal ignoring case).
#pragma once

#include <plinth0/utlhashmap.h>
#include <plinth0/utlintstring.h>
#include <plinth0/utlstring.h>

using SmartPropElementPath_t = CUtlIntString<int32, 6>;

struct SmartPropPathModelRecord_t
{
	SmartPropElementPath_t m_ElementPath;
	CUtlString m_ModelName;
};

struct SmartPropPathModelRecordHash_t
{
	// The identity hash of locator records, over the path and the model name.
	uint32 operator()(const SmartPropPathModelRecord_t* record) const;
};
struct SmartPropPathModelRecordEqual_t
{
	bool operator()(const SmartPropPathModelRecord_t* a, const SmartPropPathModelRecord_t* b) const;
};

class CSmartPropPathModelRecordSet
{
public:
	// False when a record of the same name is already in the set (the set keeps that one).
	bool Insert(const SmartPropPathModelRecord_t* record);
	int Count() const { return m_Records.Count(); }
	// The record of the same name, or null.
	const SmartPropPathModelRecord_t* Find(const SmartPropPathModelRecord_t& key) const;

private:
	CUtlHashMap<const SmartPropPathModelRecord_t*, bool, SmartPropPathModelRecordHash_t, SmartPropPathModelRecordEqual_t>
		m_Records;
};
