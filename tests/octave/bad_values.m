function values = bad_values(kind, good, n)
  % Inputs of every wrong class, shape or value for an argument of the given
  % kind, as {label, value} rows; `good` is the argument of a good call and
  % n the number of display elements.
  not_a_number = {
    'text', 'a'
    'logical', true
    'cell', {1}
    'struct', struct('a', 1)
    'complex', 1 + 2i
    'sparse', sparse(1)
    'empty', []
    'empty column', zeros(0, 1)
  };
  % Arrays where a scalar belongs.
  not_a_scalar = {
    'row of three', [10 50 100]
    'column of two', [1; 2]
  };
  switch kind
    case 'scalar'
      values = [not_a_number; not_a_scalar];
    case 'count'
      values = [not_a_number; {
        'NaN', NaN
        'negative', -1
        'minus infinity', -Inf
        'huge negative', -1e300
      }; not_a_scalar];
    case 'index'
      values = [not_a_number; {
        'NaN', NaN
        'negative', -1
        'minus infinity', -Inf
        'infinity', Inf
        'huge', 1e300
        'equal to n', n
      }; not_a_scalar];
    case 'rates'
      values = {
        'text column', repmat('a', n, 1)
        'logical column', true(n, 1)
        'cell column', num2cell(good)
        'struct column', struct('a', num2cell(good))
        'complex column', good * (1 + 1i)
        'sparse column', sparse(good)
        'single column', single(good)
        'int32 column', int32(good * 100)
        'row', good.'
        'matrix', [good, good]
        'three-dimensional', cat(3, good, good)
        'empty', []
        'empty column', zeros(0, 1)
        'a negative rate', [good(1:end-1); -0.001]
        'a NaN rate', [NaN; good(2:end)]
        'an infinite rate', [good(1:end-1); Inf]
      };
    case 'capacity'
      values = {
        'text', repmat('a', 1, 8)
        'logical', true(1, 8)
        'cell', num2cell(ones(1, 8))
        'struct', struct('a', num2cell(ones(1, 8)))
        'complex', ones(1, 8) * (1 + 1i)
        'sparse', sparse(ones(1, 8))
        'single', single(ones(1, 8))
        'int32', int32(ones(1, 8))
        'scalar', 0.5
        'matrix', ones(2, 4)
        'empty', []
        'too short', good(1:2)
        'above 1', 1.5 * ones(1, 8)
        'negative', -0.5 * ones(1, 8)
        'NaN', NaN(1, 8)
        'probabilities, not cumulative', linspace(0.3, 0.01, 8)
      };
    case 'list'
      values = {
        'text', 'a'
        'logical', true
        'cell', {0}
        'struct', struct('a', 0)
        'complex', 1i
        'sparse', sparse(1)
        'single', single(0)
        'int8', int8(0)
        'NaN', NaN
        'infinity', Inf
        'negative', -1
        'not whole', 0.5
        'huge', 1e300
        'int32 negative', int32(-1)
        'int32 largest', intmax('int32')
        'int32 smallest', intmin('int32')
        'matrix', int32([0 1; 1 0])
        'longer than v', int32(zeros(1, n + 1))
      };
  end
end
