#pragma once
// The tests' precompiled header: the Qt basics, QCoro's task and GoogleTest, which nearly every
// test file includes. Compiled once, by the test support library, for every suite
// (vantrel_test_pch in cmake/VantrelTargets.cmake says what keeps it usable by all).
#include "qt_pch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
