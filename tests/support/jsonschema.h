#pragma once
// Checks JSON Lines output against the scanner's published schema with
// python3-jsonschema (an independent validator).

#include <QByteArray>
#include <QProcess>
#include <QString>

// The schema's errors for Lines (one per invalid line, "line N: reason"),
// empty when every line validates; "python3-jsonschema cannot run" when the
// validator is missing.
inline QByteArray SchemaErrors(const QByteArray& Lines, const QString& SchemaPath)
{
  static const char* const Script = R"(
import json, sys, jsonschema
schema = json.load(open(sys.argv[1], encoding="utf-8"))
validator = jsonschema.Draft202012Validator(schema)
for n, line in enumerate(sys.stdin.buffer.read().split(b"\n"), 1):
    if not line:
        continue
    try:
        value = json.loads(line)
    except ValueError as e:
        print("line %d: not JSON: %s" % (n, e))
        continue
    for error in validator.iter_errors(value):
        print("line %d: %s" % (n, error.message))
)";
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(Script), SchemaPath});
  if (!p.waitForStarted()) return QByteArrayLiteral("python3-jsonschema cannot run");
  p.write(Lines);
  p.closeWriteChannel();
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return "python3-jsonschema cannot run: " + p.readAllStandardError();
  return p.readAllStandardOutput();
}
