// The array library (count, resize, extend, shrink, filter, join, shuffle) and the test-script library
// (checkpoints, failures, test mode) graphs of the base domain call.
#pragma once

#include <plinth0/platform.h>

class CPulseArrayBlock;
class CPulseValueFullType;
class CPulseVariant;
struct PulseBindingClass_t;

// Each array function works on its own reference to `a` (copy on write: another holder of the block never sees a
// change) and leaves the result in it. Misuse reports a warning and leaves `a` as it was.
class CPulseArraylib
{
public:
	static int32 ArrayCount(CPulseArrayBlock* const* a);
	static void ArraySetCount(CPulseArrayBlock** a, const CPulseValueFullType& arrayType, int32 nCount);
	static void ArrayFirstNElements(CPulseArrayBlock** a, const CPulseValueFullType& arrayType, int32 nMaxElements);
	static void ArrayAppend(CPulseArrayBlock** a, const CPulseValueFullType& arrayType, const CPulseVariant& element);
	static void ArrayInsert(CPulseArrayBlock** a, const CPulseValueFullType& arrayType, int32 nIndex,
		const CPulseVariant& element);
	static void ArrayRemoveIndex(CPulseArrayBlock** a, const CPulseValueFullType& arrayType, int32 nIndex);
	static void ArrayRemoveElementMatching(CPulseArrayBlock** a, const CPulseValueFullType& arrayType,
		const CPulseVariant& element);
	static void ArrayRemoveInvalidElements(CPulseArrayBlock** a, const CPulseValueFullType& arrayType);
	static void ArrayConcatenate(CPulseArrayBlock** a, const CPulseValueFullType& arrayType, CPulseArrayBlock* const* b,
		const CPulseValueFullType& bType);
	static void ArrayShuffle(CPulseArrayBlock** a, const CPulseValueFullType& arrayType);
};

// Receives the checkpoints test graphs reach ("TestScriptMgr001"). Nothing in this system provides one.
class ITestScriptMgr
{
public:
	virtual void RegisterCheckpoint(const char* name) = 0;

protected:
	~ITestScriptMgr() = default;
};
extern ITestScriptMgr* g_pTestScriptMgr;
inline constexpr const char* TEST_SCRIPT_MGR_INTERFACE_VERSION = "TestScriptMgr001";

class CPulseTestScriptLib
{
public:
	static void RegisterTestCheckpoint(const char* pCheckpointName);
	static void IndicateTestFailure(const char* pDescription);
	static void AssertTrue(bool bValue, const char* pDescription);
	static bool IsInTestMode();
	static void TestModeAssertTrue(bool bValue, const char* pDescription);
};

// The libraries' binding records ("CPulseArraylib", 10 functions; "CPulseTestScriptLib", 5 functions).
const PulseBindingClass_t* GetPulseArraylibBindingClass();
const PulseBindingClass_t* GetPulseTestScriptLibBindingClass();
