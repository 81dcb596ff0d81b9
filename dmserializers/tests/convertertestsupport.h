// Running the converter program as its callers do (an argument vector, exit code and captured output), and
// reading whole files.
#pragma once

#include <plinth0/processutils.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string ReadAll(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

struct ConverterRun_t
{
	bool m_bStarted = false;
	int m_nExitCode = -1;
	std::string m_Output;
};

inline ConverterRun_t RunConverter(std::vector<std::string> args)
{
	const std::string program = std::string(QUARN_BIN_DIR) + "/rararizedo";
	std::vector<const char*> argv{program.c_str()};
	for (const std::string& a : args)
		argv.push_back(a.c_str());
	argv.push_back(nullptr);
	ConverterRun_t run;
	run.m_bStarted = ProcessUtils()->RunProcessToString(argv.data(), nullptr, &run.m_Output, &run.m_nExitCode);
	return run;
}
