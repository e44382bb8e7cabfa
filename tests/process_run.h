// Runs a program for a test and collects its exit status and what it
// printed on standard output and standard error.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <string>

namespace lxtest {

struct ProcessResult {
  int exitCode = -1;  // -1 also when the program did not finish in time
  std::string out;
  std::string err;
};

// `environment`: variables to set for the program, NAME=VALUE each.
inline ProcessResult RunProcess(const QString& program, const QStringList& arguments,
                                const QString& workingDirectory = QString(),
                                const QStringList& environment = QStringList()) {
  QProcess process;
  if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
  QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
  for (const QString& assignment : environment)
    variables.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
  process.setProcessEnvironment(variables);
  process.start(program, arguments);
  ProcessResult result;
  if (!process.waitForFinished(120'000)) return result;
  result.exitCode = process.exitCode();
  result.out = process.readAllStandardOutput().toStdString();
  result.err = process.readAllStandardError().toStdString();
  return result;
}

}  // namespace lxtest
