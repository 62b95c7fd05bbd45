// Which build the unit tests stand in for (see test_build.cpp).
#pragma once

enum class TestBuild { prompting, non_prompting };
extern TestBuild test_build_kind;
