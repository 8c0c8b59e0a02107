"""What the package makes of Python values: other dtypes, shapes and memory
layouts of the same numbers give the same results; views are read only as
far as they reach; exposure arrays keep their shape; threads share nothing."""
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import qel

V = np.array([0.03, 0.05, 0.02, 0.04, 0.01, 0.06])
K = np.array([0.05, 0.15, 0.35, 0.6, 0.8, 0.9, 0.97])
T = [0, 1, 2]
D = [3, 4, 5]


def reference(**changes):
    args = dict(tau=60.0, v=V, K=K, R=[0, 2], T=T, D=D, sigma_t0=8.0)
    args.update(changes)
    return qel.partial_report_probability(**args, derivatives=True)


def assert_same(a, b):
    for field in ("probability", "gradient", "hessian", "gradient_t0", "hessian_v_t0", "hessian_t0_t0"):
        np.testing.assert_array_equal(getattr(a, field), getattr(b, field), err_msg=field)


@pytest.mark.parametrize("v", [
    list(V),
    tuple(V),
    V.reshape(6, 1),                              # a column, as the hosts take it
    np.asfortranarray(V.reshape(6, 1)),
    np.repeat(V, 3)[::3],                         # strided view
    V[::-1].copy()[::-1],                         # negative stride
    np.array(V, dtype=np.longdouble),
    np.array(V, dtype=object),
    np.array(V, dtype=">f8"),                     # other byte order
], ids=["list", "tuple", "column", "fortran column", "strided", "reversed", "longdouble", "object", "big-endian"])
def test_rates_in_any_layout_give_the_same_numbers(v):
    assert_same(reference(v=v), reference())


@pytest.mark.parametrize("lists", [
    dict(R=np.array([0, 2], dtype=np.int64), T=np.array(T, dtype=np.uint8), D=np.array(D, dtype=np.int16)),
    dict(R=np.array([0.0, 2.0]), T=np.array(T, dtype=np.float32), D=tuple(D)),
    dict(R=np.array([[0], [2]]), T=np.array([T]), D=np.array(D).reshape(3, 1)),   # columns and rows
    dict(R=np.array([0, 7, 2, 9])[::2], T=np.arange(6)[:3], D=np.array([3, 9, 4, 9, 5, 9])[::2]),
], ids=["integer dtypes", "float dtypes", "2-d rows and columns", "views"])
def test_index_lists_of_any_type_and_layout(lists):
    assert_same(reference(**lists), reference())


def test_capacity_as_row_column_or_view():
    for k in (K.reshape(1, 7), K.reshape(7, 1), np.concatenate([K, [0.99, 1.0]])[:7], list(K)):
        assert_same(reference(K=k), reference())


def test_views_are_read_only_as_far_as_they_reach():
    # The entries past the end of a view are never taken as capacity entries
    # or list elements.
    longer = np.array([0.05, 0.15, 0.35, 0.6, 0.8, 0.9, 0.97])
    with pytest.raises(ValueError, match="^K must have at least 6 elements.$"):
        reference(K=longer[:5])
    with pytest.raises(ValueError, match=r"^T and D list 5 elements together but v has 6; every element of the "
                                          r"display is a target or a distractor.$"):
        reference(D=np.array([3, 4, 5])[:2])
    big = np.full((3, 4), 0.5)
    with pytest.raises(ValueError, match="^v must be a column vector.$"):
        reference(v=big[:, ::2])


def test_wrong_types_are_refused_with_the_plugin_messages():
    with pytest.raises(TypeError, match="^v must be a real double column vector.$"):
        reference(v=[0.03, "a", 0.02, 0.04, 0.01, 0.06])
    with pytest.raises(TypeError, match="^R must be an int32 or a real double vector of element indices.$"):
        reference(R=[[0, 1], [2]])
    with pytest.raises(TypeError, match="^sigma_t0 must be a real number.$"):
        reference(sigma_t0=object())
    # A flag is True or False (numpy's included), as in every host.
    for flag in ("yes", 1, None, [True]):
        with pytest.raises(TypeError, match=f"^derivatives must be True or False; got {type(flag).__name__}$"):
            qel.encoding_probability(60, V, K, 1, derivatives=flag)
        with pytest.raises(TypeError, match=f"^terms must be True or False; got {type(flag).__name__}$"):
            qel.distractor_encoding_probability(60, V, K, [0], T, D, nDenc=1, xd=0, terms=flag)
    assert_same(qel.partial_report_probability(60.0, V, K, [0, 2], T, D, 8.0, derivatives=np.True_), reference())


@pytest.mark.parametrize("shape", [(4,), (2, 3), (2, 1, 2), (0,), (3, 0)])
def test_exposure_arrays_keep_their_shape(shape):
    taus = np.linspace(-5.0, 200.0, int(np.prod(shape))).reshape(shape)
    p = qel.whole_report_probability(taus, V, K, [1, 4], 10.0)
    assert isinstance(p, np.ndarray) and p.shape == shape
    r = qel.whole_report_probability(taus, V, K, [1, 4], 10.0, derivatives=True)
    assert r.gradient.shape == shape + (6,) and r.hessian.shape == shape + (6, 6)
    assert r.gradient_t0.shape == shape and r.hessian_v_t0.shape == shape + (6,)
    t = qel.distractor_sets_probability(taus, V, K, [0], T, D, nDenc=2, terms=True)
    assert t.notfull.shape == shape + (2,) and t.full.shape == shape + (2,)
    for index in np.ndindex(*shape):
        assert p[index] == qel.whole_report_probability(float(taus[index]), V, K, [1, 4], 10.0)
        np.testing.assert_array_equal(r.hessian[index], r.hessian[index].T)


def test_an_empty_exposure_array_still_checks_the_other_arguments():
    with pytest.raises(ValueError, match="^K must have at least 6 elements.$"):
        qel.encoding_probability([], V, K[:5], 0)


def test_results_of_python_numbers_and_numpy_scalars():
    a = qel.encoding_probability(np.float32(50), V, K, np.int64(2), np.float64(5))
    b = qel.encoding_probability(50, V, K, 2.9, 5)    # x truncated toward zero
    assert isinstance(a, float) and a == b
    r = qel.encoding_probability(50, V, K, 2, 5, derivatives=True)
    assert isinstance(r.probability, float) and isinstance(r.gradient_t0, float)
    assert r.gradient.shape == (6,) and r.hessian.shape == (6, 6)


def test_threads_give_the_serial_results():
    rng = np.random.default_rng(5)
    jobs = []
    for i in range(48):
        v = rng.uniform(0.005, 0.08, 6)
        taus = rng.uniform(-10, 250, 40)
        jobs.append((i % 3, taus, v, float(rng.uniform(0, 20))))

    def run(job):
        kind, taus, v, sigma = job
        if kind == 0:
            return qel.partial_report_probability(taus, v, K, [0, 2], T, D, sigma, derivatives=True).hessian
        if kind == 1:
            return qel.whole_report_probability(taus, v, K, [5, 1, 3], sigma, derivatives=True).gradient
        return qel.distractor_encoding_probability(taus, v, K, [1], T, D, nDenc=2, xd=1, sigma_t0=sigma)

    serial = [run(job) for job in jobs]
    with ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(3):
            parallel = list(pool.map(run, jobs))
            for a, b in zip(serial, parallel):
                np.testing.assert_array_equal(a, b)
