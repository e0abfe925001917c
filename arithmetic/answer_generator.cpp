/*
 * Redraws until the sum differs from the last one, then splits it in two.
 */
#include "arithmetic/answer_generator.h"

#include "platform/random.h"

void AnswerGenerator::GenerateAnswer() {
    auto& random = platform::Random::Shared();
    // The upper bound is exclusive, so a sum of 2 can only split into 1 and 1.
    do {
        answer = random.Range(2, 10);
        x = random.Range(1, answer);
        y = answer - x;
    } while (answer == lastAnswer);
    lastAnswer = answer;
}
