#!/usr/bin/python3
"""A small genetic algorithm run, logged as gene-token files: DEAP evolves tours of random
cities (permutations, one gene per city) and writes each generation's population to
DIRECTORY/gen_NN.txt, one tour per line, the cities' numbers separated by blanks. These are
the files `parvex-measure --format-in tokens` reads; the README's run and docs/run.png come
from them.

Usage: scripts/tsp-run.py DIRECTORY [--cities 300] [--population 60] [--generations 40]
"""

import argparse
import math
import pathlib
import random

from deap import base, creator, tools


def tour_length(tour, cities):
    return sum(math.dist(cities[a], cities[b]) for a, b in zip(tour, tour[1:] + tour[:1]))


def write_generation(directory, generation, population, digits):
    lines = (" ".join(map(str, individual)) + "\n" for individual in population)
    (directory / f"gen_{generation:0{digits}d}.txt").write_text("".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("directory", type=pathlib.Path)
    parser.add_argument("--cities", type=int, default=300)
    parser.add_argument("--population", type=int, default=60)
    parser.add_argument("--generations", type=int, default=40)
    parser.add_argument("--seed", type=int, default=14)
    arguments = parser.parse_args()

    random.seed(arguments.seed)
    cities = [(random.random(), random.random()) for _ in range(arguments.cities)]
    creator.create("Shortest", base.Fitness, weights=(-1.0,))
    creator.create("Tour", list, fitness=creator.Shortest)
    toolbox = base.Toolbox()
    toolbox.register("tour", random.sample, range(arguments.cities), arguments.cities)
    toolbox.register("individual", tools.initIterate, creator.Tour, toolbox.tour)
    toolbox.register("evaluate", lambda tour: (tour_length(tour, cities),))
    toolbox.register("mate", tools.cxOrdered)
    toolbox.register("mutate", tools.mutShuffleIndexes, indpb=2.0 / arguments.cities)
    toolbox.register("select", tools.selTournament, tournsize=3)

    arguments.directory.mkdir(parents=True, exist_ok=True)
    digits = len(str(arguments.generations))
    population = [toolbox.individual() for _ in range(arguments.population)]
    for generation in range(1, arguments.generations + 1):
        for individual in population:
            if not individual.fitness.valid:
                individual.fitness.values = toolbox.evaluate(individual)
        write_generation(arguments.directory, generation, population, digits)
        offspring = [toolbox.clone(tour) for tour in toolbox.select(population, len(population))]
        for first, second in zip(offspring[::2], offspring[1::2]):
            if random.random() < 0.7:
                toolbox.mate(first, second)
                del first.fitness.values, second.fitness.values
        for tour in offspring:
            if random.random() < 0.3:
                toolbox.mutate(tour)
                del tour.fitness.values
        population = offspring


if __name__ == "__main__":
    main()
