#pragma once

// The sum of the current arithmetic question and its two terms, shared by the screen's
// generators: `answer` = `x` + `y`. Main thread only.
struct AnswerGenerator {
    static inline int answer = 2;
    static inline int x = 0;
    static inline int y = 0;
    static inline int lastAnswer = 0;

    // A new sum from 2 to 9 that differs from the previous one, split into two terms of at least 1.
    static void GenerateAnswer();
};
