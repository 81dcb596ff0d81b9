// The test-script library: checkpoints go to the execution log (else the "Pulse" channel) and to the test-script
// manager when one is connected; failures are warnings.
#include <pulse_runtime_lib/pulsearraylib.h>

#include <plinth0/bufferstring.h>
#include <plinth0/plat_system.h>
#include <pulse_runtime_lib/pulseinterpreter.h>
#include <pulse_runtime_lib/pulsestartup.h>
#include <pulse_runtime_lib/pulsesystem.h>

ITestScriptMgr* g_pTestScriptMgr = nullptr;

void CPulseTestScriptLib::RegisterTestCheckpoint(const char* pCheckpointName)
{
	// A null name becomes the empty string for the logged text and for the manager alike.
	const char* name = pCheckpointName ? pCheckpointName : "";
	CBufferString text;
	text.AppendFormat("TestCheckpoint: %s", name);
	if (IPulseExecLog* log = GetActivePulseExecLog())
		log->Debug(text.Get());
	else
	{
		const LoggingChannelID_t channel = GetPulseLogChannel();
		if (LoggingSystem_IsChannelEnabled(channel, LS_MESSAGE))
			Log_Msg(channel, "%s", text.Get());
		if (LoggingSystem_IsChannelEnabled(channel, LS_WARNING))
			Log_Warning(channel, "\n");
	}
	// Runs after the logging whichever way that went; the manager gets the bare name, without the
	// "TestCheckpoint: " prefix.
	if (g_pTestScriptMgr)
		g_pTestScriptMgr->RegisterCheckpoint(name);
}

void CPulseTestScriptLib::IndicateTestFailure(const char* pDescription)
{
	// The description may be null, since both asserts pass it on untested; it then prints as an
	// empty pair of quotes.
	ReportPulseWarning("*** Test failure: \"%s\"", pDescription ? pDescription : "");
}

// Checks in every mode, unlike TestModeAssertTrue. A false value produces a warning and nothing
// more: the caller carries on.
void CPulseTestScriptLib::AssertTrue(bool bValue, const char* pDescription)
{
	if (!bValue)
		IndicateTestFailure(pDescription);
}

bool CPulseTestScriptLib::IsInTestMode()
{
	return Plat_IsInTestMode();
}

void CPulseTestScriptLib::TestModeAssertTrue(bool bValue, const char* pDescription)
{
	// Outside test mode a false value passes silently.
	if (Plat_IsInTestMode() && !bValue)
		IndicateTestFailure(pDescription);
}
