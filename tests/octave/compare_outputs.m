function msg = compare_outputs(label, got, ref, rtol, floor_fraction, floor_absolute)
  % '' when every entry of `got` is within rtol of `ref`, relative to
  % max(|ref entry|, floor_fraction * largest |ref| entry, floor_absolute);
  % otherwise a line naming the worst entry.
  if nargin < 5
    floor_fraction = 0;
  end
  if nargin < 6
    floor_absolute = realmin;
  end
  msg = '';
  if !isequal(size(got), size(ref))
    msg = sprintf('%s: size %s, expected %s', label, mat2str(size(got)), mat2str(size(ref)));
    return;
  end
  if !isreal(got) || !isa(got, 'double')
    msg = sprintf('%s: class %s (complex %d), expected real double', label, class(got), !isreal(got));
    return;
  end
  if isempty(ref)
    return;
  end
  scale = max(abs(ref(:)), max(floor_fraction * max(abs(ref(:))), floor_absolute));
  rel = abs(got(:) - ref(:)) ./ scale;
  rel(isnan(got(:)) != isnan(ref(:))) = Inf;
  rel(isnan(got(:)) & isnan(ref(:))) = 0;
  [worst, i] = max(rel);
  if !(worst <= rtol)
    msg = sprintf('%s: entry %d is %.15g, expected %.15g (relative error %.3g)', ...
                  label, i, got(i), ref(i), worst);
  end
end
