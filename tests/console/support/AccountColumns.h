#pragma once
// The columns of the other café's member table, in the order its files have them.
#include <vector>

#include "console/support/JetFileWriter.h"

inline const std::vector<jetfile::Column> kAccountColumns = {
    {"Username", jetfile::ColumnType::Text},    {"Password", jetfile::ColumnType::Text},
    {"FirstName", jetfile::ColumnType::Text},   {"LastName", jetfile::ColumnType::Text},
    {"Email", jetfile::ColumnType::Text},       {"Phone", jetfile::ColumnType::Text},
    {"Expires", jetfile::ColumnType::DateTime}, {"AccountType", jetfile::ColumnType::Int},
    {"LeftTime", jetfile::ColumnType::LongInt}, {"LeftCash", jetfile::ColumnType::Money},
    {"Rates", jetfile::ColumnType::Text, 30}};
