// The hostile benchmark's figures of every record the client decodes (see hostile_types.cpp).
#pragma once

#include <QStringList>

namespace wemb::shell::hostile {

// Surveys the scenes, measures each record they bring in processes of `program` of its own, and prints
// two figures for each record.
void record_types(const QString &program);
// What one such process does, given the scene, the record and the count of its lists.
int record_types_one(const QStringList &args);

} // namespace wemb::shell::hostile
