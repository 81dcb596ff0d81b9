// The process command line: one object for the whole process, switches found by their string token.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstringtoken.h>

class ICommandLine
{
public:
	// Stores the arguments; argument 0 is the program. Replaces what was stored before.
	virtual void CreateCmdLine(int argc, const char* const* argv) = 0;

	virtual int ParmCount() const = 0;
	// The i-th argument, "" past the end (or below 0).
	virtual const char* GetParm(int index) const = 0;
	// Every argument joined by blanks; an argument holding a blank is written in double quotes. Valid until the
	// command line changes.
	virtual const char* GetCmdLine() const = 0;

	// Index of the first argument whose lower-cased text (the "-" included) has this token; 0 when absent.
	virtual int FindParm(CUtlStringToken token) const = 0;
	virtual bool HasParm(CUtlStringToken token) const = 0;

	// The argument after the switch, unless the switch is absent, last, or followed by an argument that starts
	// with "-" or "+" and a non-digit: then the default.
	virtual const char* ParmValue(CUtlStringToken token, const char* defaultValue = nullptr) const = 0;
	virtual int ParmValueInt(CUtlStringToken token, int defaultValue) const = 0;
	virtual float ParmValueFloat(CUtlStringToken token, float defaultValue) const = 0;

	// Appends name (when not empty), then value (when not empty), each as one argument.
	virtual void AppendParm(const char* name, const char* value) = 0;

protected:
	~ICommandLine() = default;
};

PLINTH0_API ICommandLine* CommandLine();
